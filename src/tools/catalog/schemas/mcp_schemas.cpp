// Inputs of the MCP management actions: adding one server, saving the server
// list, a low-level diagnostic call, and the one-server target most MCP
// actions share. The descriptions carry the configuration rules (name
// alphabet, transports, which fields belong to which transport).
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr SchemaRow kTargetServerId = string_row("serverId", "Target MCP server id.");
constexpr SchemaRow kInlineServer = open_object_row("server", "Inline MCP server record when it is not saved yet.");

constexpr SchemaRow kAdd[] = {
    required_row(string_row("name", "MCP server name. Use ASCII letters, numbers, '-' or '_'.")),
    string_row("url", "Streamable HTTP or SSE MCP endpoint URL."),
    string_row("command", "Stdio MCP server command."),
    array_row("args", kStringItem, "Arguments passed to a stdio MCP command."),
    object_row("env", {}, ExtraKeys::Strings, "Environment variables passed to a stdio MCP command."),
    string_row("cwd", "Optional working directory for a stdio MCP command."),
    string_row("transport", "Optional transport override: stdio, streamable-http, or sse."),
    boolean_row("enabled", "Whether the server is enabled after saving."),
    string_row("bearerTokenEnvVar", "Optional environment variable containing an HTTP bearer token."),
};

constexpr SchemaRow kSave[] = {
    open_object_row("server", "Single MCP server record to add or update without removing other saved servers."),
    array_row("servers", kOpenObjectItem, "Complete MCP server records to save as the active MCP configuration."),
};

constexpr SchemaRow kCall[] = {
    kTargetServerId,
    kInlineServer,
    required_row(string_row("method", "Method name.")),
    open_object_row("params"),
    string_row("sessionId", "Optional runtime session id."),
};

constexpr SchemaRow kServerTarget[] = {
    kTargetServerId,
    string_row("id", "Alias for serverId."),
    string_row("name", "Alias for serverId using the configured MCP server name."),
    kInlineServer,
};

}  // namespace

Json mcp_add_input_schema() {
  return build_input_schema(kAdd, "Provide either url for an HTTP MCP server or command for a stdio MCP server.");
}

Json mcp_save_input_schema() { return build_input_schema(kSave); }
Json mcp_call_input_schema() { return build_input_schema(kCall); }
Json mcp_server_target_input_schema() { return build_input_schema(kServerTarget); }

}  // namespace zarvo
