#include "commands/collab/team_tool_channels.h"

#include "app_state/store_access.h"
#include "commands/collab/collab_frame.h"
#include "mcp/team_server.h"
#include "collab/collab_payload.h"
#include "collab/team_tool_descriptors.h"
#include "subagents/team_tools.h"

namespace zarvo {
namespace {

// The input of a tool call: the payload's `key` when present (null included),
// else the whole payload.
Json tool_input(const Json& payload, const char* key) {
  const Json* given = collab_member(payload, key);
  return given ? *given : payload;
}

Result<Json> run_tool(AppState& state, const Json& payload, const std::function<Result<Json>(AppStore&)>& call) {
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(Json value, call(store));
    return CollabChange{std::move(value), {}};
  });
}

}  // namespace

Result<Json> team_runtime_list_tools(AppState&, const Json&) { return team_tool_descriptors_value(); }

Result<Json> team_runtime_mcp_contract(AppState&, const Json&) {
  Json tools = Json::array();
  Json listed = Json::array();
  for (const auto& contract : team_mcp_tool_contracts()) {
    tools.push_back(team_mcp_tool_contract_to_value(contract));
    listed.push_back(team_mcp_tool_descriptor(contract));
  }
  return Json{{"serverName", "zarvo-team"},
              {"tools", std::move(tools)},
              {"toolsListResponse", Json{{"tools", listed}}}};
}

Result<Json> team_runtime_execute_tool(AppState& state, const Json& payload) {
  auto action = collab_text(payload, {"action"});
  if (!action) return make_error(collab_missing("action"));
  Json input = tool_input(payload, "payload");
  return run_tool(state, payload, [&](AppStore& store) { return execute_team_tool(store, *action, input); });
}

Result<Json> team_runtime_execute_mcp_tool(AppState& state, const Json& payload) {
  auto tool = collab_text(payload, {"toolName"});
  if (!tool) return make_error(collab_missing("toolName"));
  Json arguments = tool_input(payload, "arguments");
  return run_tool(state, payload,
                  [&](AppStore& store) { return call_team_mcp_tool(store, *tool, arguments, execute_team_tool); });
}

Result<Json> team_runtime_list_agent_backends(AppState& state, const Json&) {
  return with_store(state, [](const AppStore&) {
    return Json::array(
        {Json{{"id", "internal-runtime"},
              {"label", "Zarvo Internal Runtime"},
              {"sourceKind", "internal_runtime"},
              {"backend", "zarvo-runtime"},
              {"status", "available"},
              {"capabilities", Json::array({"runtime_tasks", "team_tools", "mailbox"})},
              {"desiredCurrentConfig",
               Json{{"desired", Json::object()}, {"current", Json::object()}, {"reassertOnWake", true}}}}});
  });
}

}  // namespace zarvo
