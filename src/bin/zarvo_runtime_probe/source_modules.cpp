// The table of runtime modules and the existence check over it.
#include "bin/zarvo_runtime_probe/source_modules.h"

#include <array>
#include <cassert>
#include <system_error>

namespace probe {

namespace {

constexpr auto kModules = std::to_array<SourceModule>({
    {"src/main", "src/main.cpp"},
    {"src/runtime/interactive_loop", "src/agent/turn_loop_entry.cpp"},
    {"src/runtime/interactive_recovery", "src/chat/agent_run_after_error.cpp"},
    {"src/runtime/collab_runtime", "src/collab"},
    {"src/tools/registry", "src/tools/tool_registry.cpp"},
    {"src/tools/executor", "src/tools/executor"},
    {"src/tools/app_cli", "src/tools/app_cli"},
    {"src/mcp/manager", "src/mcp/mcp_manager.cpp"},
    {"src/mcp/tool_names", "src/mcp/mcp_tool_names.cpp"},
    {"src/skills/catalog", "src/skills/skill_catalog.cpp"},
    {"src/skills/activation", "src/skills/session_skills.cpp"},
    {"src/subagents/team_tools", "src/subagents/team_tools.cpp"},
    {"src/cli_runtime/mod", "src/cli_runtime/cli_execute.h"},
    {"src/cli_runtime/executor", "src/cli_runtime/executor.cpp"},
    {"src/commands/chat_sessions_wander", "src/commands/chat_sessions_wander/wander_channels.cpp"},
    {"src/commands/torvane_runtime", "src/torvane/torvane_runtime_status.cpp"},
    {"src/llm_transport/error", "src/llm_transport/error_classification.cpp"},
    {"src/knowledge_index", "src/knowledge_index"},
});

}  // namespace

std::span<const SourceModule> source_modules() { return kModules; }

std::string_view module_path(std::string_view module) {
  for (const SourceModule& row : kModules)
    if (row.module == module) return row.path;
  assert(false && "a scenario names a module the table lacks");
  return module;
}

SourceCheck check_source(const fs::path& desktop_root, std::string_view module) {
  fs::path joined = desktop_root / std::string(module_path(module));
  std::error_code ec;
  bool present = fs::exists(joined, ec) && !ec;
  return {present, joined.string()};
}

}  // namespace probe
