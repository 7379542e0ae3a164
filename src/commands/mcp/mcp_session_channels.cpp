// The MCP diagnostic channels and the recording of their requests.
#include "commands/mcp/mcp_session_channels.h"

#include <algorithm>
#include <array>
#include <functional>

#include "app_state/session_index.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_launch_approval.h"
#include "mcp/mcp_manager.h"
#include "mcp/mcp_server_config.h"
#include "mcp/mcp_server_store.h"
#include "records/session_runtime_records.h"
#include "session/session_checkpoints.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 7> kAllowedMethods = {
    "initialize", "tools/list", "tools/call", "resources/list", "resources/read", "resources/templates/list", "ping"};

Json environment_of(const McpServerRecord& server) { return stdio_environment_report(server).value_or(Json(nullptr)); }

// The server's answer moves into the reply; the session comes pre-written and
// the cached capabilities too, copied as bytes (the call's record in the
// store keeps trees).
Json diagnostic_reply(AppState& state, const McpServerRecord& server, const std::string& method,
                      const std::optional<std::string>& session_id, Result<McpCallOutcome> outcome) {
  if (session_id) {
    if (outcome.ok()) (void)record_mcp_call_success(state, *session_id, method, server, outcome.value());
    else (void)record_mcp_call_failure(state, *session_id, method, server, outcome.error());
  }
  if (!outcome.ok()) return Json{{"success", false}, {"error", outcome.error()}};
  // Members set one by one: no two-element array is built for each.
  Json reply = Json::object();
  reply["success"] = true;
  reply["response"] = std::move(outcome.value().response);
  const McpSessionSnapshot& session = outcome.value().session;
  reply["session"] =
      outcome.value().session_frame
          ? mcp_session_snapshot_prewritten(*outcome.value().session_frame, session.call_count, session.last_used_at)
          : mcp_session_snapshot_prewritten(session);
  reply["capabilities"] = mcp_capability_reply_value(outcome.value());
  return reply;
}

// An outside caller's "tools/call" runs only where the stored server's
// policy asks no confirmation for a tool it switched on: the window is
// where a person confirms.
bool outside_tool_call_needs_approval(const McpServerRecord& server, const Json& params) {
  const McpEffectiveServerConfig config = effective_mcp_server_config(server);
  const std::string tool = params.is_object() && params.contains("name") && params["name"].is_string()
                               ? params["name"].get<std::string>()
                               : std::string();
  if (!is_mcp_tool_enabled(server, tool)) return true;
  McpToolApprovalMode mode = config.policy.approval_mode;
  if (const McpPerToolPolicy* per_tool = mcp_per_tool_policy(config.policy, tool); per_tool && per_tool->approval_mode)
    mode = *per_tool->approval_mode;
  return mode != McpToolApprovalMode::Never;
}

// The model and outside callers reach only servers the user switched on
// (their server is the stored record): a server the user approved and then
// switched off is started again only by the user's own switch or test in
// the window. A server never approved goes on to the launch's own refusal.
Status check_switched_on_for(const AppState& state, const McpServerRecord& server, const McpCallerRights& rights) {
  if (rights.approve || server.enabled) return ok_status();
  if (mcp_server_launch_approval(server, mcp_program_write_roots(state)) == McpLaunchApproval::NotApproved)
    return ok_status();
  return make_error(std::string(kMcpServerNotEnabled));
}

// Every caller but the window names a stored server: a "server" of the
// payload (a record, or a text) stands for the stored record of its id
// (else of its name), whose launch and tool policy are the user's; what the
// payload says of them is not read.
Result<McpServerRecord> stored_server_named(const AppState& state, const Json& payload) {
  if (!payload.is_object() || !payload.contains("server") || payload["server"].is_string())
    return resolve_mcp_server_arg(state, payload);
  ZARVO_TRY_ASSIGN(auto given, read_record_value<McpServerRecord>(payload["server"]));
  if (!given.id.empty()) {
    ZARVO_TRY_ASSIGN(auto by_id, find_mcp_server_record_by_id(state, given.id));
    if (by_id) return std::move(*by_id);
  }
  return get_mcp_server_record(state, given.name.empty() ? given.id : given.name);
}

Result<McpServerRecord> resolve_switched_on_server(const AppState& state, const Json& payload,
                                                   const McpCallerRights& rights) {
  ZARVO_TRY_ASSIGN(auto server,
                   rights.approve ? resolve_mcp_server_arg(state, payload) : stored_server_named(state, payload));
  ZARVO_TRY_STATUS(check_switched_on_for(state, server, rights));
  return server;
}

SessionToolResultRecord diagnostic_record(const AppStore& store, const std::string& session_id,
                                          const std::string& method, const McpServerRecord& server, bool success) {
  SessionToolResultRecord record = new_session_tool_result(store, session_id);
  record.call_id = make_id("call");
  record.tool_name = "mcp:" + method;
  record.command = server.command ? server.command : server.url;
  record.success = success;
  record.created_at = std::max<int64_t>(now_millis(), 0);
  record.updated_at = std::max<int64_t>(now_millis(), 0);
  return record;
}

Status append_record(AppState& state, const std::string& session_id,
                     const std::function<SessionToolResultRecord(const AppStore&)>& build) {
  auto done = change_store(state, [&](AppStore& store) {
    SessionToolResultRecord record = build(std::as_const(store));
    session_rows_for_change<SessionToolResultRecord>(store, session_id).push_back(std::move(record));
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

}  // namespace

Status record_mcp_call_success(AppState& state, const std::string& session_id, const std::string& method,
                               const McpServerRecord& server, const McpCallOutcome& outcome) {
  return append_record(state, session_id, [&](const AppStore& store) {
    SessionToolResultRecord record = diagnostic_record(store, session_id, method, server, true);
    record.result_text = json_compact_text(outcome.response);
    record.summary_text = "MCP " + method + " succeeded";
    record.payload = Json{{"server", record_to_value(server)},
                          {"response", outcome.response},
                          {"session", mcp_session_snapshot_to_value(outcome.session)},
                          {"capabilities", mcp_capability_snapshot_to_value(outcome.capabilities)}};
    return record;
  });
}

Status record_mcp_call_failure(AppState& state, const std::string& session_id, const std::string& method,
                               const McpServerRecord& server, const std::string& error) {
  return append_record(state, session_id, [&](const AppStore& store) {
    SessionToolResultRecord record = diagnostic_record(store, session_id, method, server, false);
    record.summary_text = error;
    record.payload = Json{{"server", record_to_value(server)}};
    return record;
  });
}

Result<Json> mcp_test_server(AppState& state, const Json& payload, const McpCallerRights& rights) {
  ZARVO_TRY_ASSIGN(auto server, resolve_switched_on_server(state, payload, rights));
  if (rights.approve) {
    if (Status approved =
            approve_mcp_server_launch(server, mcp_program_write_roots(state), mcp_network_choice(payload));
        !approved.ok())
      return std::move(approved).take_error();
  }
  Json environment = environment_of(server);
  auto outcome = test_mcp_server_session(state, server);
  if (!outcome.ok())
    return Json{{"success", false},
                {"message", outcome.error()},
                {"detail", outcome.error()},
                {"effectiveEnvironment", std::move(environment)}};
  return Json{{"success", true},
              {"message", outcome.value().message},
              {"detail", outcome.value().detail},
              {"session", mcp_session_snapshot_to_value(outcome.value().session)},
              {"capabilities", mcp_capability_snapshot_to_value(outcome.value().capabilities)},
              {"effectiveEnvironment", std::move(environment)}};
}

Result<Json> mcp_call_method(AppState& state, const Json& payload, const McpCallerRights& rights) {
  ZARVO_TRY_ASSIGN(auto server, resolve_switched_on_server(state, payload, rights));
  const std::string method = first_payload_text(payload, {"method"}).value_or("");
  // Read where they are: the request line is written from them.
  static const Json kNoParams = Json::object();
  const Json* given = find_member(payload, "params");
  const Json& params = given ? *given : kNoParams;
  const std::optional<std::string> session_id = first_payload_text(payload, {"sessionId"});
  if (method.empty()) return Json{{"success", false}, {"error", "缺少 method"}};
  if (std::find(kAllowedMethods.begin(), kAllowedMethods.end(), method) == kAllowedMethods.end()) {
    Json allowed = Json::array();
    for (std::string_view name : kAllowedMethods) allowed.push_back(name);
    return Json{{"success", false},
                {"error", "unsupported MCP diagnostics method: " + method},
                {"code", "MCP_METHOD_NOT_ALLOWED"},
                {"allowedMethods", std::move(allowed)}};
  }
  if (!rights.approve && method == "tools/call" && outside_tool_call_needs_approval(server, params)) {
    return Json{{"success", false},
                {"error", "MCP tool call requires approval before execution"},
                {"code", "MCP_APPROVAL_REQUIRED"}};
  }
  // Sent as given: a list request reads the one page its params ask for.
  return diagnostic_reply(state, server, method, session_id,
                          call_mcp_method_direct(state, server, method, params, McpPaging::AsGiven));
}

Result<Json> mcp_list_capability(AppState& state, const Json& payload, const std::string& method,
                                 const McpCallerRights& rights) {
  ZARVO_TRY_ASSIGN(auto server, resolve_switched_on_server(state, payload, rights));
  const std::optional<std::string> session_id = first_payload_text(payload, {"sessionId"});
  return diagnostic_reply(state, server, method, session_id,
                          call_mcp_method_direct(state, server, method, Json::object()));
}

Result<Json> mcp_list_sessions(AppState& state) {
  ZARVO_TRY_ASSIGN(auto sessions, mcp_sessions_value(state));
  return Json{{"success", true}, {"sessions", std::move(sessions)}};
}

Result<Json> mcp_disconnect_server(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto server, resolve_mcp_server_arg(state, payload));
  ZARVO_TRY_ASSIGN(auto disconnected, disconnect_mcp_session(state, server));
  ZARVO_TRY_ASSIGN(auto sessions, mcp_sessions_value(state));
  return Json{{"success", true}, {"disconnected", disconnected}, {"sessions", std::move(sessions)}};
}

Result<Json> mcp_disconnect_all(AppState& state) {
  ZARVO_TRY_ASSIGN(auto disconnected, disconnect_all_mcp_sessions(state));
  ZARVO_TRY_ASSIGN(auto sessions, mcp_sessions_value(state));
  return Json{{"success", true}, {"disconnected", disconnected}, {"sessions", std::move(sessions)}};
}

Result<Json> mcp_oauth_status_channel(AppState& state, const Json& payload) {
  return mcp_oauth_status(state, first_payload_text(payload, {"serverId"}).value_or(""));
}

}  // namespace zarvo
