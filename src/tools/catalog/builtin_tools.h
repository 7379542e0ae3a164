// The fixed ToolSpecs of the 18 built-in tools (description, output
// budget, kind, flags) and the schema of the virtual `path` argument of the
// file-like tools.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// The family of a built-in tool, in the order of its names below.
enum class ToolKind {
  Workflow,
  Bash,
  Shell,
  AppQuery,
  FileSystem,
  ProfileDoc,
  Mcp,
  Skill,
  RuntimeControl,
};

constexpr std::array<std::string_view, 9> variant_names(ToolKind) {
  return {"workflow", "bash", "shell", "app_query", "file_system", "profile_doc", "mcp", "skill", "runtime_control"};
}

// The name a kind is shown under ("file_system").
std::string_view tool_kind_name(ToolKind kind);

// Static texts: a spec lives as long as the program.
struct ToolSpec {
  std::string_view name;
  std::string_view description;
  // Characters (Unicode scalar values) of a tool result the agent keeps.
  size_t output_budget_chars = 0;
  ToolKind kind = ToolKind::Workflow;
  // False for every built-in tool.
  bool requires_approval = false;
  bool concurrency_safe = false;
};

// The ToolSpec of `name`, compared exactly and case-sensitively with the
// 18 names; "Bash", "web.fetch", MCP and action names have none.
std::optional<ToolSpec> builtin_tool_spec(std::string_view name);

// {"type":"string","description":…,"examples":[the four virtual paths]}; the
// description is written as given, also when empty.
Json virtual_path_property_schema(std::string_view description);

}  // namespace zarvo
