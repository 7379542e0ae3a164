// The table of the ToolSpecs of the 18 built-in tools. These descriptions are
// also the descriptions of the tools' definitions, except those of "bash" and
// "skill", whose definitions say something else (tool_definitions).
#include "tools/catalog/builtin_tools.h"

namespace zarvo {

namespace {

constexpr ToolSpec kBuiltinToolSpecs[] = {
    {"Read",
     "Read one local, web URL, or virtual resource. Use paths like https://example.com/article, "
     "workspace://docs/a.md, knowledge://, profiles://brand_profile, or manuscripts://current. Do not use "
     "bash/curl for web pages.",
     20000, ToolKind::FileSystem, false, true},
    {"List",
     "List a directory or virtual collection. Use workspace:// for files, knowledge:// for knowledge, "
     "manuscripts:// for manuscript projects, assets:// for asset library entries, or media:// for media.",
     16000, ToolKind::FileSystem, false, true},
    {"Search",
     "Search files or virtual collections by query. Use workspace:// for workspace content, knowledge:// for "
     "advisor/shared knowledge, and assets:// for asset library lookup. This is not a web search tool.",
     20000, ToolKind::FileSystem, false, true},
    {"Write", "Write content to a virtual resource. Use manuscripts://current for the bound manuscript body.", 16000,
     ToolKind::FileSystem, false, false},
    {"resource",
     "Unified structured file access for workspace and advisor/member knowledge. Prefer explicit actions such as "
     "workspace.list, workspace.read, workspace.createDirectory, workspace.write, workspace.search, "
     "knowledge.list, knowledge.read, and knowledge.search.",
     20000, ToolKind::FileSystem, false, true},
    {"Operate",
     "Run product-level operations that are not simple read/list/search/write, such as creating manuscripts, "
     "generating media, managing tasks, invoking skills, or MCP calls.",
     20000, ToolKind::Workflow, false, false},
    {"workflow",
     "Structured business actions for the current runtime mode. Always call it with `action` and an optional "
     "`payload` object.",
     20000, ToolKind::Workflow, false, false},
    {"bash",
     "Read-only shell inspection inside currentSpaceRoot. Supports pwd, ls, find, rg, cat, head, tail, sed, wc, "
     "jq, and read-only git commands. Do not use this for real host CLI execution, PATH checks, curl, which, "
     "type, command -v, node, npm, pnpm, or tool-specific CLIs; use Operate(resource=\"cli_runtime\", "
     "operation=\"inspect|diagnose|run\") instead.",
     20000, ToolKind::Bash, false, true},
    {"shell",
     "Execute one host command inside a sandboxed environment with policy-controlled access. The command string "
     "is parsed into argv and is not interpreted by a shell, so pipes, redirects, command substitution, process "
     "substitution, glob expansion, and command chaining are not supported here. Prefer structured Operate "
     "actions such as media.edit for supported app workflows; use this only when a direct CLI command is "
     "needed. Commands that need network access, write outside the workspace, or elevated privileges will "
     "trigger an approval flow.",
     40000, ToolKind::Shell, false, false},
    {"tool_search",
     "Search deferred Operate actions and MCP tools that are available to this session but not exposed directly "
     "in the current turn. Use this when a tool or action is reported as deferred.",
     24000, ToolKind::RuntimeControl, false, true},
    {"query", "Disabled legacy alias for app queries. Use Read/List/Search/Write/Operate instead.", 12000,
     ToolKind::AppQuery, false, true},
    {"skill",
     "Disabled legacy alias for skill runtime and AI-role management. Use Operate(resource=\"skills\", "
     "operation=\"list|invoke\") instead.",
     12000, ToolKind::Skill, false, false},
    {"mcp",
     "Disabled legacy alias for MCP management. Use Operate(resource=\"mcp\", "
     "operation=\"list|get|install|verify|run\") instead.",
     20000, ToolKind::Mcp, false, true},
    {"profile_doc",
     "Disabled legacy alias for durable AI profile doc operations. Use Operate(resource=\"profile\", "
     "operation=\"list|get|update\") instead.",
     16000, ToolKind::ProfileDoc, false, false},
    {"runtime_control",
     "Disabled legacy alias for runtime/session/task/background control. Use Operate(resource=\"runtime\", "
     "operation=\"list|get|create|resume|cancel\") instead.",
     20000, ToolKind::RuntimeControl, false, false},
    {"knowledge_glob",
     "Disabled legacy alias for advisor/member knowledge listing. Use List(path=\"knowledge://\") instead.", 16000,
     ToolKind::FileSystem, false, true},
    {"knowledge_grep",
     "Disabled legacy alias for advisor/member knowledge search. Use Search(path=\"knowledge://\", "
     "query=\"...\") instead.",
     18000, ToolKind::FileSystem, false, true},
    {"knowledge_read",
     "Disabled legacy alias for advisor/member knowledge read. Use Read(path=\"knowledge://...\") instead.", 20000,
     ToolKind::FileSystem, false, true},
};

}  // namespace

std::string_view tool_kind_name(ToolKind kind) { return variant_names(kind)[static_cast<size_t>(kind)]; }

std::optional<ToolSpec> builtin_tool_spec(std::string_view name) {
  for (const auto& spec : kBuiltinToolSpecs)
    if (spec.name == name) return spec;
  return std::nullopt;
}

Json virtual_path_property_schema(std::string_view description) {
  return Json{{"type", "string"},
              {"description", description},
              {"examples", Json::array({"workspace://README.md", "knowledge://", "profiles://brand_profile",
                                        "manuscripts://current"})}};
}

}  // namespace zarvo
