// The MCP server configuration channels.
#include "commands/mcp/mcp_server_channels.h"

#include <algorithm>

#include "commands/plugin/plugin_contributions.h"
#include "helpers/json_members.h"
#include "helpers/shell_quoting.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_launch_approval.h"
#include "mcp/mcp_manager.h"
#include "mcp/mcp_server_config.h"
#include "mcp/mcp_server_confinement.h"
#include "mcp/mcp_server_store.h"
#include "mcp/mcp_servers.h"

namespace zarvo {

namespace {

constexpr std::string_view kSettingsKeys[] = {"bearerTokenEnvVar",
                                              "required",
                                              "startupTimeoutMs",
                                              "toolTimeoutMs",
                                              "approvalMode",
                                              "defaultToolsApprovalMode",
                                              "supportsParallelToolCalls",
                                              "elicitationPausesTimeout",
                                              "enabledTools",
                                              "disabledTools"};

bool valid_server_name(const std::string& name) {
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Status approve_if(const AppState& state, const McpCallerRights& rights, const McpServerRecord& record,
                  const Json& payload) {
  if (!rights.approve) return ok_status();
  return approve_mcp_server_launch(record, mcp_program_write_roots(state), mcp_network_choice(payload));
}

// What the window shows of a server's approval: whether it stands (or was
// given and no longer holds, since the files it covers changed), whether
// the server runs confined, whether that approval lets it use the network,
// and the code from the model's places it covers.
void add_approval_state(const AppState& state, const McpServerRecord& record, Json& into) {
  const auto roots = mcp_program_write_roots(state);
  const McpLaunchJudgement judged = judge_mcp_server_launch(record, roots);
  const bool approved = judged.approval == McpLaunchApproval::Approved;
  into["launchApproved"] = approved;
  into["programChanged"] = judged.approval == McpLaunchApproval::ProgramChanged;
  into["confined"] = mcp_server_runs_confined(record, roots);
  into["networkApproved"] = approved && judged.grant.network;
  // What else it runs from where the model writes, which the approval covers
  // (or says it cannot), each name of the workspace showing every character it holds.
  Json notes = Json::array();
  for (const std::string& note : mcp_server_writable_code(record, roots).notes)
    notes.push_back(shown_with_unseen_escaped(note));
  into["codeNotes"] = std::move(notes);
}

Json session_value(const std::optional<McpSessionSnapshot>& snapshot) {
  return snapshot ? mcp_session_snapshot_to_value(*snapshot) : Json(nullptr);
}

}  // namespace

Json mcp_server_to_value(const McpServerRecord& record, const McpCallerRights& rights) {
  Json value = record_to_value(record);
  if (!rights.show_secrets && value["env"].is_object()) {
    for (auto& entry : value["env"].items()) entry.value() = "********";
  }
  return value;
}

Json mcp_servers_to_value(const std::vector<McpServerRecord>& records, const McpCallerRights& rights) {
  Json list = Json::array();
  for (const McpServerRecord& record : records) list.push_back(mcp_server_to_value(record, rights));
  return list;
}

std::optional<bool> mcp_network_choice(const Json& payload) { return json_bool_member(payload, "network"); }

Result<std::string> mcp_server_key_arg(const Json& payload) {
  if (auto key = first_payload_text(payload, {"serverId", "id", "name"})) return *key;
  return make_error("缺少 serverId 或 name");
}

Result<McpServerRecord> resolve_mcp_server_arg(const AppState& state, const Json& payload) {
  if (payload.is_object() && payload.contains("server")) {
    const Json& given = payload["server"];
    if (!given.is_string()) return read_record_value<McpServerRecord>(given);
    // A text names a stored server: by its id, else by its name.
    const std::string key = trim_text(given.get<std::string>());
    if (key.empty()) return make_error("缺少 server 或 serverId");
    ZARVO_TRY_ASSIGN(auto by_id, find_mcp_server_record_by_id(state, key));
    if (by_id) return std::move(*by_id);
    return get_mcp_server_record(state, key);
  }
  if (auto key = first_payload_text(payload, {"serverId", "id"})) return get_mcp_server_record(state, *key);
  return make_error("缺少 server 或 serverId");
}

Result<McpAddedServer> mcp_added_server_record(const AppState& state, const Json& payload) {
  auto name = first_payload_text(payload, {"name", "serverId", "id"});
  if (!name) return make_error("mcp add requires name");
  if (!valid_server_name(*name))
    return make_error("MCP server name may only contain ASCII letters, numbers, '-' and '_'");
  auto existing_found = find_mcp_server_record(state, *name);
  if (!existing_found.ok()) return std::move(existing_found).take_error();
  const std::optional<McpServerRecord> existing = existing_found.value();
  auto url = first_payload_text(payload, {"url"});
  auto command = first_payload_text(payload, {"command"});
  if (url && command) return make_error("mcp add accepts either url or command, not both");
  if (!url && !command) return make_error("mcp add requires either url or command");

  McpServerRecord record;
  record.name = *name;
  if (existing) record.id = existing->id;
  else if (auto id = first_payload_text(payload, {"serverId", "id"})) record.id = *id;
  else record.id = "mcp-" + path_to_slug(*name);
  // A server the user adds starts switched off unless the request says otherwise.
  if (auto enabled = json_bool_member(payload, "enabled")) record.enabled = *enabled;
  else record.enabled = existing ? existing->enabled : false;
  auto transport = first_payload_text(payload, {"transport"});
  if (url) {
    record.transport = transport.value_or("streamable-http");
    if (record.transport != "sse" && record.transport != "streamable-http")
      return make_error("url MCP servers must use streamable-http or sse transport");
    record.url = *url;
  } else {
    record.transport = transport.value_or("stdio");
    if (record.transport != "stdio") return make_error("command MCP servers must use stdio transport");
    record.command = *command;
  }
  if (const Json* args = find_member(payload, "args"); args && args->is_array()) {
    std::vector<std::string> list;
    for (const Json& arg : *args) {
      if (!arg.is_string()) continue;
      std::string text = trim_text(arg.get<std::string>());
      if (!text.empty()) list.push_back(std::move(text));
    }
    record.args = std::move(list);
  } else if (existing) {
    record.args = existing->args;
  }
  // Values stay as given: a variable may hold meaningful blanks.
  if (const Json* env = find_member(payload, "env"); env && env->is_object()) {
    std::map<std::string, std::string> map;
    for (auto it = env->begin(); it != env->end(); ++it) {
      if (it.value().is_string()) map[it.key()] = it.value().get<std::string>();
    }
    record.env = std::move(map);
  } else if (existing) {
    record.env = existing->env;
  }
  if (auto cwd = first_payload_text(payload, {"cwd"})) record.cwd = *cwd;
  else if (existing) record.cwd = existing->cwd;
  Json oauth = Json::object();
  if (const Json* given = find_member(payload, "oauth"); given && given->is_object()) oauth = *given;
  Json settings = oauth.contains("zarvo") && oauth["zarvo"].is_object() ? oauth["zarvo"] : Json::object();
  for (std::string_view key : kSettingsKeys) {
    if (const Json* value = find_member(payload, key)) settings[std::string(key)] = *value;
  }
  if (!settings.empty()) oauth["zarvo"] = std::move(settings);
  if (!oauth.empty()) record.oauth = std::move(oauth);
  else if (existing) record.oauth = existing->oauth;
  return McpAddedServer{std::move(record), existing.has_value()};
}

Result<Json> mcp_add_server(AppState& state, const Json& payload, const McpCallerRights& rights) {
  ZARVO_TRY_ASSIGN(auto added, mcp_added_server_record(state, payload));
  const McpServerRecord& record = added.record;
  auto servers = upsert_mcp_server_record(state, record);
  if (!servers.ok()) return std::move(servers).take_error();
  ZARVO_TRY_STATUS(approve_if(state, rights, record, payload));
  ZARVO_TRY_STATUS(retain_mcp_sessions(state, servers.value()));
  return Json{{"success", true},
              {"mode", added.updates ? "update" : "add"},
              {"server", mcp_server_to_value(record, rights)},
              {"servers", mcp_servers_to_value(servers.value(), rights)}};
}

Result<Json> mcp_save_servers(AppState& state, const Json& payload, const McpCallerRights& rights) {
  if (payload.is_object() && payload.contains("server")) {
    auto record = read_record_value<McpServerRecord>(payload["server"]);
    if (!record.ok()) return std::move(record).take_error();
    auto servers = upsert_mcp_server_record(state, record.value());
    if (!servers.ok()) return std::move(servers).take_error();
    ZARVO_TRY_STATUS(approve_if(state, rights, record.value(), payload));
    ZARVO_TRY_STATUS(retain_mcp_sessions(state, servers.value()));
    return Json{{"success", true},
                {"mode", "upsert"},
                {"server", mcp_server_to_value(record.value(), rights)},
                {"servers", mcp_servers_to_value(servers.value(), rights)}};
  }
  std::vector<McpServerRecord> records;
  if (const Json* list = find_member(payload, "servers"); list && list->is_array()) {
    for (const Json& item : *list) {
      if (auto record = mcp_server_record_from_value(item)) records.push_back(std::move(*record));
    }
  }
  ZARVO_TRY_STATUS(replace_mcp_server_records(state, records));
  ZARVO_TRY_STATUS(retain_mcp_sessions(state, records));
  (void)retain_mcp_server_launches(records);
  return Json{{"success", true}, {"servers", mcp_servers_to_value(records, rights)}};
}

Result<Json> mcp_get_server(AppState& state, const Json& payload, const McpCallerRights& rights) {
  ZARVO_TRY_ASSIGN(auto key, mcp_server_key_arg(payload));
  ZARVO_TRY_ASSIGN(auto record, get_mcp_server_record(state, key));
  ZARVO_TRY_ASSIGN(auto session, mcp_session_snapshot_for(state, record));
  Json answer{{"success", true},
              {"server", mcp_server_to_value(record, rights)},
              {"session", session_value(session)},
              {"effectiveServer", mcp_effective_config_to_value(effective_mcp_server_config(record))},
              {"effectiveEnvironment", stdio_environment_report(record).value_or(Json(nullptr))}};
  add_approval_state(state, record, answer);
  return answer;
}

Result<Json> mcp_sessions_value(AppState& state) {
  auto sessions = list_mcp_session_snapshots(state);
  if (!sessions.ok()) return std::move(sessions).take_error();
  Json list = Json::array();
  for (const McpSessionSnapshot& snapshot : sessions.value()) list.push_back(mcp_session_snapshot_to_value(snapshot));
  return list;
}

Result<Json> mcp_list_servers(AppState& state, const McpCallerRights& rights) {
  // Plugin servers are made current first; the listing goes on whatever the
  // collection answers.
  (void)collect_plugin_contributions(state);
  ZARVO_TRY_ASSIGN(auto records, load_mcp_server_records(state));
  ZARVO_TRY_ASSIGN(auto sessions, mcp_sessions_value(state));
  Json items = Json::array();
  for (const McpServerRecord& record : records) {
    ZARVO_TRY_ASSIGN(auto session, mcp_session_snapshot_for(state, record));
    Json item{{"server", mcp_server_to_value(record, rights)}, {"session", session_value(session)}};
    add_approval_state(state, record, item);
    items.push_back(std::move(item));
  }
  return Json{{"success", true},
              {"servers", mcp_servers_to_value(records, rights)},
              {"effectiveServers", mcp_effective_configs_to_value(records)},
              {"items", std::move(items)},
              {"sessions", std::move(sessions)}};
}

Result<Json> mcp_set_server_enabled(AppState& state, const Json& payload, bool enabled, const McpCallerRights& rights) {
  ZARVO_TRY_ASSIGN(auto key, mcp_server_key_arg(payload));
  ZARVO_TRY_ASSIGN(auto change, set_mcp_server_record_enabled(state, key, enabled));
  if (enabled) {
    ZARVO_TRY_STATUS(approve_if(state, rights, change.server, payload));
  }
  ZARVO_TRY_STATUS(retain_mcp_sessions(state, change.servers));
  bool disconnected = false;
  if (!enabled) {
    ZARVO_TRY_ASSIGN(auto closed, disconnect_mcp_session(state, change.server));
    disconnected = closed;
  }
  return Json{{"success", true},
              {"enabled", enabled},
              {"server", mcp_server_to_value(change.server, rights)},
              {"disconnected", disconnected},
              {"servers", mcp_servers_to_value(change.servers, rights)}};
}

Result<Json> mcp_remove_server(AppState& state, const Json& payload, const McpCallerRights& rights) {
  ZARVO_TRY_ASSIGN(auto key, mcp_server_key_arg(payload));
  ZARVO_TRY_ASSIGN(auto removal, remove_mcp_server_record(state, key));
  ZARVO_TRY_STATUS(retain_mcp_sessions(state, removal.servers));
  bool disconnected = false;
  if (removal.removed) {
    ZARVO_TRY_ASSIGN(auto closed, disconnect_mcp_session(state, *removal.removed));
    disconnected = closed;
    (void)forget_mcp_server_launch(removal.removed->id);
  }
  return Json{{"success", true},
              {"removed", removal.removed.has_value()},
              {"server", removal.removed ? mcp_server_to_value(*removal.removed, rights) : Json(nullptr)},
              {"disconnected", disconnected},
              {"servers", mcp_servers_to_value(removal.servers, rights)}};
}

}  // namespace zarvo
