// The definitions of the disabled legacy tool aliases. Each keeps the
// argument shape of the earlier tool of its name while its description says
// it is disabled and names the call to use instead; no property is described.
#include "tools/catalog/tool_definition_rows.h"

namespace zarvo {

namespace {

constexpr std::string_view kMcpActions[] = {
    "list",
    "save",
    "test",
    "call",
    "list_tools",
    "list_resources",
    "list_resource_templates",
    "sessions",
    "disconnect",
    "disconnect_all",
    "discover_local",
    "import_local",
    "oauth_status",
};
constexpr SchemaRow kMcpProperties[] = {
    required_row(enum_row("action", kMcpActions)),
    string_row("serverId"),
    plain_object_row("server"),
    array_row("servers", kObjectItem),
    string_row("method"),
    plain_object_row("params"),
    string_row("sessionId"),
};

constexpr std::string_view kQueryOperations[] = {
    "spaces.list",      "advisors.list",          "knowledge.search",
    "work.list",        "memory.search",          "chat.sessions.list",
    "settings.summary", "torvane.profile.bundle", "torvane.profile.onboarding",
};
constexpr SchemaRow kQueryProperties[] = {
    required_row(enum_row("operation", kQueryOperations)),
    string_row("query"),
    string_row("status"),
    integer_row("limit", bound(1), bound(20)),
};

constexpr std::string_view kSkillActions[] = {
    "list",          "invoke",          "create",          "save", "enable", "disable", "market_install",
    "ai_roles_list", "detect_protocol", "test_connection",
};
constexpr SchemaRow kSkillProperties[] = {
    required_row(enum_row("action", kSkillActions)),
    string_row("skill"),
    string_row("name"),
    string_row("content"),
    string_row("location"),
    string_row("slug"),
    string_row("presetId"),
    string_row("protocol"),
    string_row("baseURL"),
    string_row("apiKey"),
};

// The skill alias's definition names the operations "list|run"; its tool
// specification (the tool listing) says "list|invoke".
constexpr std::string_view kSkillDescription =
    "Disabled legacy alias for skill runtime and AI-role management. Use Operate(resource=\"skills\", "
    "operation=\"list|run\") instead.";

constexpr std::string_view kProfileActions[] = {"bundle", "read", "update"};
constexpr std::string_view kProfileDocTypes[] = {"agent", "soul", "brand_profile"};
constexpr SchemaRow kProfileDocProperties[] = {
    required_row(enum_row("action", kProfileActions)),
    enum_row("docType", kProfileDocTypes),
    string_row("markdown"),
    string_row("reason"),
};

constexpr SchemaRow kKnowledgeGlobProperties[] = {
    string_row("advisorId"),
    string_row("pattern"),
    integer_row("limit", bound(1), bound(200)),
};

constexpr SchemaRow kKnowledgeGrepProperties[] = {
    string_row("advisorId"),
    required_row(string_row("query")),
    string_row("pattern"),
    integer_row("limit", bound(1), bound(100)),
    integer_row("snippetChars", bound(80), bound(800)),
};

// A plain string path: the virtual-path examples belong to the Read tool.
constexpr SchemaRow kKnowledgeReadProperties[] = {
    string_row("advisorId"),
    required_row(string_row("path")),
    integer_row("offset", bound(0)),
    integer_row("limit", bound(1), bound(400)),
    integer_row("maxChars", bound(200), bound(20000)),
};

constexpr std::string_view kRuntimeControlActions[] = {
    "runtime_query",
    "runtime_resume",
    "runtime_fork_session",
    "runtime_get_trace",
    "runtime_get_checkpoints",
    "runtime_get_tool_results",
    "tasks_create",
    "tasks_list",
    "tasks_get",
    "tasks_resume",
    "tasks_cancel",
    "background_tasks_list",
    "background_tasks_get",
    "background_tasks_cancel",
    "session_enter_diagnostics",
    "session_bridge_status",
    "session_bridge_list_sessions",
    "session_bridge_get_session",
};
constexpr SchemaRow kRuntimeControlProperties[] = {
    required_row(enum_row("action", kRuntimeControlActions)),
    string_row("sessionId"),
    string_row("message"),
    plain_object_row("modelConfig"),
    string_row("taskId"),
    string_row("title"),
    string_row("contextId"),
    string_row("contextType"),
    integer_row("limit", bound(1), bound(200)),
    plain_object_row("payload"),
};

constexpr ToolDefinitionRow kLegacyAliases[] = {
    {"mcp", {}, kMcpProperties},
    {"query", {}, kQueryProperties},
    {"skill", kSkillDescription, kSkillProperties},
    {"profile_doc", {}, kProfileDocProperties},
    {"knowledge_glob", {}, kKnowledgeGlobProperties},
    {"knowledge_grep", {}, kKnowledgeGrepProperties},
    {"knowledge_read", {}, kKnowledgeReadProperties},
    {"runtime_control", {}, kRuntimeControlProperties},
};

}  // namespace

std::span<const ToolDefinitionRow> legacy_alias_definition_rows() { return kLegacyAliases; }

}  // namespace zarvo
