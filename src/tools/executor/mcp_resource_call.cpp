// The steps of one MCP resource call. A server the user switched off is
// never started, not even when a call names it.
#include "tools/executor/mcp_resource_call.h"

#include <vector>

#include "core/value_excerpt.h"
#include "helpers/text_basics.h"
#include "mcp/mcp_resource_info.h"
#include "mcp/mcp_servers.h"
#include "tools/executor/mcp_call_steps.h"

namespace zarvo {

namespace {

// "serverId", or "server_id" when "serverId" is missing; trimmed, blank is none.
std::optional<std::string> requested_text(const Json& arguments, std::string_view key, std::string_view fallback) {
  if (!arguments.is_object()) return std::nullopt;
  auto it = arguments.find(key);
  if (it == arguments.end() && !fallback.empty()) it = arguments.find(fallback);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  std::string text = trim_text(it->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<McpServerRecord> selected_servers(const std::vector<McpServerRecord>& servers,
                                              const std::optional<std::string>& server_id) {
  std::vector<McpServerRecord> selected;
  for (const McpServerRecord& server : servers) {
    if (server_id ? server.id == *server_id : server.enabled) selected.push_back(server);
  }
  return selected;
}

Status refuse_disabled(const std::vector<McpServerRecord>& servers) {
  for (const McpServerRecord& server : servers) {
    if (!server.enabled) return make_error("MCP server `" + server.name + "` is disabled", ErrorKind::Refused);
  }
  return ok_status();
}

// Asks each server in order; the first failure ends the whole listing.
template <class Info>
Result<Json> list_items(const McpClientCalls& client, AppState& state, const std::vector<McpServerRecord>& servers,
                        const std::string& method, const char* pointer,
                        std::optional<Info> (*parse)(const std::string&, const std::string&, const Json&)) {
  Json items = Json::array();
  for (const McpServerRecord& server : servers) {
    auto answer = client.session_request(state, server, method, Json::object());
    if (!answer.ok()) return std::move(answer).take_error();
    const Json& response = answer.value().response;
    const Json::json_pointer at(pointer);
    if (!response.contains(at) || !response.at(at).is_array()) continue;
    for (const Json& item : response.at(at)) {
      if (auto info = parse(server.id, server.name, item)) items.push_back(record_to_value(*info));
    }
  }
  return items;
}

Result<Json> read_resource(const McpClientCalls& client, AppState& state, const std::vector<McpServerRecord>& selected,
                           const std::optional<std::string>& server_id, const std::optional<std::string>& uri) {
  if (!server_id) return make_error("read_mcp_resource requires serverId");
  if (!uri) return make_error("read_mcp_resource requires uri");
  if (selected.empty()) return make_error("MCP server " + backquoted(*server_id) + " is not configured");
  ZARVO_TRY_STATUS(refuse_disabled(selected));
  const McpServerRecord& server = selected.front();
  auto answer = client.read_resource(state, server, *uri);
  if (!answer.ok()) return std::move(answer).take_error();
  return Json{
      {"success", true},
      {"kind", "mcp_resource"},
      {"serverId", server.id},
      {"serverName", server.name},
      {"uri", *uri},
      {"response", answer.value().response},
      {"session", mcp_session_snapshot_to_value(answer.value().session)},
      {"capabilities", mcp_capability_brief_value(answer.value().capabilities)},
  };
}

Result<Json> run_kind(const McpClientCalls& client, AppState& state, McpResourceTool kind,
                      const std::vector<McpServerRecord>& selected, const std::optional<std::string>& server_id,
                      const Json& arguments) {
  if (kind == McpResourceTool::ReadResource) {
    return read_resource(client, state, selected, server_id, requested_text(arguments, "uri", ""));
  }
  ZARVO_TRY_STATUS(refuse_disabled(selected));
  if (kind == McpResourceTool::ListResources) {
    ZARVO_TRY_ASSIGN(auto resources, list_items<McpResourceInfo>(client, state, selected, "resources/list",
                                                                 "/result/resources", parse_mcp_resource));
    return Json{{"success", true}, {"kind", "mcp_resources"}, {"resources", std::move(resources)}};
  }
  ZARVO_TRY_ASSIGN(auto templates,
                   list_items<McpResourceTemplateInfo>(client, state, selected, "resources/templates/list",
                                                       "/result/resourceTemplates", parse_mcp_resource_template));
  return Json{{"success", true}, {"kind", "mcp_resource_templates"}, {"resourceTemplates", std::move(templates)}};
}

}  // namespace

Result<Json> run_mcp_resource_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                                   McpResourceTool kind, const McpClientCalls& client) {
  auto servers = load_mcp_server_records(ctx.state);
  if (!servers.ok()) return std::move(servers).take_error();
  const std::optional<std::string> server_id = requested_text(route.arguments, "serverId", "server_id");
  const std::vector<McpServerRecord> selected = selected_servers(servers.value(), server_id);
  const std::string call_id = effective_call_id(ctx, route.normalized_tool_name);
  const Json server_value = server_id ? Json(*server_id) : Json();

  emit_mcp_event(ctx, "runtime:mcp-resource-tool-start",
                 Json{{"callId", call_id}, {"toolName", route.normalized_tool_name}, {"serverId", server_value}});
  record_tool_trace(ctx, "mcp.resource.start", call_id, route.normalized_tool_name, true,
                    Json{{"serverId", server_value}});

  ZARVO_TRY_ASSIGN(Json result, run_kind(client, ctx.state, kind, selected, server_id, route.arguments));

  emit_mcp_event(ctx, "runtime:mcp-resource-tool-end",
                 Json{{"callId", call_id},
                      {"toolName", route.normalized_tool_name},
                      {"serverId", server_value},
                      {"success", true}});
  record_tool_trace(ctx, "mcp.resource.end", call_id, route.normalized_tool_name, true,
                    Json{{"serverId", server_value}, {"kind", result["kind"]}});
  return result;
}

}  // namespace zarvo
