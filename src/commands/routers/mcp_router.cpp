// The MCP, tool hook and tool diagnostic channels. Only the listed names are
// the family's; every other "mcp:", "tools:hooks:" or "tools:diagnostics:"
// name travels on down the chain. The window's own requests approve the
// server they add, save, enable or test; outside callers approve nothing,
// see env values masked (other programs' servers only outlined) and reach
// no server the user switched off.
#include <array>
#include <vector>

#include "app_state/store_undo.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/mcp/mcp_server_channels.h"
#include "commands/mcp/mcp_session_channels.h"
#include "commands/mcp/mcp_tool_channels.h"
#include "mcp/mcp_server_store.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"mcp:", "tools:hooks:", "tools:diagnostics:"});

// A change of the servers the user wrote down, answered once it is on the
// disk. One answered failed keeps none of what it did to the servers (a
// write that failed, or a step after the store's that failed).
template <class Change>
Result<Json> answer_servers_saved(AppState& state, Change&& change) {
  const std::vector<McpServerRecord> before = copy_held_list<McpServerRecord>(state);
  Result<Json> answer = change();
  if (answer.ok()) ZARVO_TRY_STATUS(saved_or_list_put_back(state, before));
  if (answer.ok()) return answer;
  const std::vector<McpServerRecord> after = copy_held_list<McpServerRecord>(state);
  (void)edit_store(state, [&](AppStore& store) {
    return put_back_records(store_list<McpServerRecord>(store), before, after);
  });
  return answer;
}

template <const McpCallerRights& Rights>
struct Bodies {
  static Result<Json> add(AppState& s, const Json& p) {
    return answer_servers_saved(s, [&] { return mcp_add_server(s, p, Rights); });
  }
  static Result<Json> get(AppState& s, const Json& p) { return mcp_get_server(s, p, Rights); }
  static Result<Json> list(AppState& s, const Json&) { return mcp_list_servers(s, Rights); }
  static Result<Json> save(AppState& s, const Json& p) {
    return answer_servers_saved(s, [&] { return mcp_save_servers(s, p, Rights); });
  }
  static Result<Json> remove(AppState& s, const Json& p) { return mcp_remove_server(s, p, Rights); }
  static Result<Json> enable(AppState& s, const Json& p) { return mcp_set_server_enabled(s, p, true, Rights); }
  static Result<Json> disable(AppState& s, const Json& p) { return mcp_set_server_enabled(s, p, false, Rights); }
  static Result<Json> test(AppState& s, const Json& p) { return mcp_test_server(s, p, Rights); }
  static Result<Json> call(AppState& s, const Json& p) { return mcp_call_method(s, p, Rights); }
  static Result<Json> list_tools(AppState& s, const Json& p) { return mcp_list_capability(s, p, "tools/list", Rights); }
  static Result<Json> list_resources(AppState& s, const Json& p) {
    return mcp_list_capability(s, p, "resources/list", Rights);
  }
  static Result<Json> list_templates(AppState& s, const Json& p) {
    return mcp_list_capability(s, p, "resources/templates/list", Rights);
  }
};

using Window = Bodies<kMcpWindowRights>;
using Outside = Bodies<kMcpOutsideRights>;

Result<Json> sessions(AppState& s, const Json&) { return mcp_list_sessions(s); }
Result<Json> disconnect(AppState& s, const Json& p) { return mcp_disconnect_server(s, p); }
Result<Json> disconnect_all(AppState& s, const Json&) { return mcp_disconnect_all(s); }
Result<Json> oauth_status(AppState& s, const Json& p) { return mcp_oauth_status_channel(s, p); }
Result<Json> discover_local(AppState&, const Json&) { return mcp_discover_local_servers(); }
// Other programs' settings hold their keys: the model and local programs
// learn what each server is, never the values of its environment.
Result<Json> discover_local_outlines(AppState&, const Json&) { return mcp_discover_local_server_outlines(); }
Result<Json> import_local(AppState& s, const Json&) { return mcp_import_local_servers(s); }
Result<Json> hooks_list(AppState& s, const Json&) { return list_runtime_hooks(s); }
Result<Json> hooks_register(AppState& s, const Json& p) { return register_runtime_hook_channel(s, p); }
Result<Json> hooks_remove(AppState& s, const Json& p) { return remove_runtime_hook_channel(s, p); }
Result<Json> diagnostics_list(AppState& s, const Json&) { return list_tool_diagnostics(s); }
Result<Json> diagnostics_run_ai(AppState& s, const Json& p) { return run_tool_diagnostic(s, p, "ai"); }
Result<Json> diagnostics_run_direct(AppState& s, const Json& p) { return run_tool_diagnostic(s, p, "direct"); }

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"mcp:add", Window::add},
    {"mcp:get", Window::get},
    {"mcp:list", Window::list},
    {"mcp:save", Window::save},
    {"mcp:remove", Window::remove},
    {"mcp:delete", Window::remove},
    {"mcp:enable", Window::enable},
    {"mcp:disable", Window::disable},
    {"mcp:test", Window::test},
    {"mcp:call", Window::call},
    {"mcp:list-tools", Window::list_tools},
    {"mcp:list-resources", Window::list_resources},
    {"mcp:list-resource-templates", Window::list_templates},
    {"mcp:sessions", sessions},
    {"mcp:disconnect", disconnect},
    {"mcp:disconnect-all", disconnect_all},
    {"mcp:oauth-status", oauth_status},
    {"mcp:discover-local", discover_local},
    {"mcp:import-local", import_local},
    {"tools:hooks:list", hooks_list},
    {"tools:hooks:register", hooks_register},
    {"tools:hooks:remove", hooks_remove},
    {"tools:diagnostics:list", diagnostics_list},
    {"tools:diagnostics:run-ai", diagnostics_run_ai},
    {"tools:diagnostics:run-direct", diagnostics_run_direct},
});

constexpr auto kOutsideChannels = std::to_array<ChannelEntry>({
    {"mcp:add", Outside::add},
    {"mcp:get", Outside::get},
    {"mcp:list", Outside::list},
    {"mcp:save", Outside::save},
    {"mcp:remove", Outside::remove},
    {"mcp:delete", Outside::remove},
    {"mcp:enable", Outside::enable},
    {"mcp:disable", Outside::disable},
    {"mcp:test", Outside::test},
    {"mcp:call", Outside::call},
    {"mcp:list-tools", Outside::list_tools},
    {"mcp:list-resources", Outside::list_resources},
    {"mcp:list-resource-templates", Outside::list_templates},
    {"mcp:discover-local", discover_local_outlines},
});

}  // namespace

constinit const ChannelFamily kMcpFamily{"handle_mcp_channel", kNameRules, kChannels, kOutsideChannels};

}  // namespace zarvo
