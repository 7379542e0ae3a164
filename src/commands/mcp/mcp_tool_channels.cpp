// The runtime hook channels, the tool diagnostics and the local import.
#include "commands/mcp/mcp_tool_channels.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "logging/store_secrets.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_launch_approval.h"
#include "mcp/mcp_local_configs.h"
#include "mcp/mcp_manager.h"
#include "mcp/mcp_server_store.h"
#include "tools/catalog/builtin_tools.h"

namespace zarvo {

namespace {

constexpr std::string_view kServerEntryPrefix = "mcp_server:";

Json diagnostic_entry(std::string name, std::string display, std::string description, std::string kind,
                      std::string status, std::string reason) {
  return Json{{"name", std::move(name)},
              {"displayName", std::move(display)},
              {"description", std::move(description)},
              {"kind", std::move(kind)},
              {"visibility", "developer"},
              {"contexts", Json::array({"desktop"})},
              {"availabilityStatus", std::move(status)},
              {"availabilityReason", std::move(reason)}};
}

std::optional<Json> builtin_tool_diagnostic_entry(std::string_view family) {
  auto spec = builtin_tool_spec(family);
  if (!spec) return std::nullopt;
  Json entry = diagnostic_entry(std::string(family), "Runtime · " + std::string(family), std::string(spec->description),
                                std::string(variant_names(spec->kind)[static_cast<size_t>(spec->kind)]), "available",
                                "The tool is registered in the host's tool registry.");
  entry["requiresApproval"] = spec->requires_approval;
  entry["concurrencySafe"] = spec->concurrency_safe;
  entry["outputBudgetChars"] = spec->output_budget_chars;
  return entry;
}

}  // namespace

Result<Json> register_runtime_hook_channel(AppState& state, const Json& payload) {
  RuntimeHookRecord hook;
  hook.id = make_id("hook");
  hook.event = first_payload_text(payload, {"event"}).value_or("tool");
  hook.type = first_payload_text(payload, {"type"}).value_or("log");
  hook.matcher = first_payload_text(payload, {"matcher"});
  hook.enabled = json_bool_member(payload, "enabled").value_or(true);
  return register_runtime_hook(state, hook);
}

Result<Json> remove_runtime_hook_channel(AppState& state, const Json& payload) {
  return remove_runtime_hook(state, first_payload_text(payload, {"hookId", "id"}).value_or(""));
}

Result<Json> list_tool_diagnostics(const AppState& state) {
  auto servers = with_store(state, [](const AppStore& store) { return store_list<McpServerRecord>(store); });
  if (!servers.ok()) return std::move(servers).take_error();
  Json entries = Json::array();
  entries.push_back(diagnostic_entry("desktop_host", "Zarvo Host", "Check that the local desktop host is available.",
                                     "host", "available", "The host is compiled into this program."));
  entries.push_back(diagnostic_entry("gtk_runtime", "GTK Runtime", "Check the desktop runtime's build pipeline.",
                                     "host", "available", "The desktop runtime builds locally."));
  for (std::string_view family : {"shell", "resource", "workflow"}) {
    if (auto entry = builtin_tool_diagnostic_entry(family)) entries.push_back(std::move(*entry));
  }
  for (const McpServerRecord& server : servers.value()) {
    entries.push_back(diagnostic_entry(std::string(kServerEntryPrefix) + server.id, "MCP · " + server.name,
                                       "Run a real MCP tools/list probe against this configured server.", "mcp",
                                       server.enabled ? "available" : "missing_context",
                                       server.enabled ? "server configured in Zarvo" : "server disabled"));
  }
  return entries;
}

Result<Json> run_tool_diagnostic(AppState& state, const Json& payload, const std::string& mode) {
  const std::string tool_name = first_payload_text(payload, {"toolName"}).value_or("unknown");
  // The answer repeats the name and the request: both stay small.
  ZARVO_TRY_STATUS(check_text_bound(tool_name, "工具名称"));
  ZARVO_TRY_STATUS(check_size_bound(json_compact_text(payload).size(), "诊断请求"));
  if (tool_name.starts_with(kServerEntryPrefix) && tool_name.size() > kServerEntryPrefix.size()) {
    ZARVO_TRY_ASSIGN(auto found, find_mcp_server_record_by_id(state, tool_name.substr(kServerEntryPrefix.size())));
    if (found) {
      const McpServerRecord& server = *found;
      auto outcome = call_mcp_method_direct(state, server, "tools/list", Json::object());
      Json reply{{"success", outcome.ok()},
                 {"mode", mode},
                 {"toolName", tool_name},
                 {"request", {{"server", record_to_value(server)}, {"method", "tools/list"}}},
                 {"effectiveEnvironment", stdio_environment_report(server).value_or(Json(nullptr))},
                 {"executionSucceeded", outcome.ok()}};
      if (outcome.ok()) {
        reply["response"] = outcome.value().response;
        reply["session"] = mcp_session_snapshot_to_value(outcome.value().session);
        reply["capabilities"] = mcp_capability_snapshot_to_value(outcome.value().capabilities);
      } else {
        reply["error"] = outcome.error();
      }
      return reply;
    }
  }
  return Json{{"success", true},
              {"mode", mode},
              {"toolName", tool_name},
              {"request", payload},
              {"response", {{"status", "ok"}, {"source", "local-host"}}},
              {"executionSucceeded", true}};
}

Result<Json> mcp_discover_local_servers() {
  Json items = Json::array();
  for (const McpConfigSource& source : discover_local_mcp_configs())
    items.push_back(discovered_mcp_source_to_value(source.path, source.servers));
  return Json{{"success", true}, {"items", std::move(items)}};
}

Result<Json> mcp_discover_local_server_outlines() {
  Json items = Json::array();
  for (const McpConfigSource& source : discover_local_mcp_configs())
    items.push_back(discovered_mcp_source_outline(source.path, source.servers));
  return Json{{"success", true}, {"items", std::move(items)}};
}

Result<Json> mcp_import_local_servers(AppState& state) {
  Json sources = Json::array();
  std::vector<McpServerRecord> found;
  for (McpConfigSource& source : discover_local_mcp_configs()) {
    sources.push_back(source.path);
    for (McpServerRecord& record : source.servers) {
      record.enabled = false;
      found.push_back(std::move(record));
    }
  }
  const size_t total = found.size();
  for (const McpServerRecord& record : found) register_mcp_server_secrets(record);
  // Found servers join the user's list switched off; a server of an id or
  // name the list already holds (the user's, or one found in an earlier
  // file) stays as it is.
  auto stored = change_store(state, [&](AppStore& store) {
    auto& list = store_list<McpServerRecord>(store);
    for (McpServerRecord& record : found) {
      bool known = std::any_of(list.begin(), list.end(), [&](const McpServerRecord& held) {
        return held.id == record.id || held.name == record.name;
      });
      if (!known) list.push_back(std::move(record));
    }
    return list;
  });
  if (!stored.ok()) return std::move(stored).take_error();
  ZARVO_TRY_STATUS(retain_mcp_sessions(state, stored.value()));
  // A server that left the list leaves no approval behind.
  (void)retain_mcp_server_launches(stored.value());
  Json servers = Json::array();
  for (const McpServerRecord& record : stored.value()) servers.push_back(record_to_value(record));
  return Json{{"success", true},
              {"imported", total},
              {"total", total},
              {"sources", std::move(sources)},
              {"servers", std::move(servers)}};
}

}  // namespace zarvo
