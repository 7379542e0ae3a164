// The bodies of the "plugins:" channels.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

Result<Json> plugins_list(AppState& state, const Json& payload);
Result<Json> plugins_home(AppState& state, const Json& payload);
Result<Json> plugins_install(AppState& state, const Json& payload);
Result<Json> plugins_uninstall(AppState& state, const Json& payload);
Result<Json> plugins_set_enabled(AppState& state, const Json& payload);
Result<Json> plugins_sync_capabilities(AppState& state, const Json& payload);
Result<Json> plugins_read_data(AppState& state, const Json& payload);
Result<Json> plugins_marketplace(AppState& state, const Json& payload);
Result<Json> plugins_install_marketplace(AppState& state, const Json& payload);
Result<Json> plugins_open_data_dir(AppState& state, const Json& payload);
Result<Json> plugins_preview_contributions(AppState& state, const Json& payload);
// The system's dialog for the install field's "选择…": {folder} picks a
// folder, else a file; {canceled, path}.
Result<Json> plugins_choose_package(AppState& state, const Json& payload);

// The uninstall: the entry goes, and the folder above its root only when
// that folder is really "cache/<marketplace>/<name>" of the plugins home.
Result<Json> uninstall_plugin(AppState& state, const std::string& plugin_id);
Result<Json> set_plugin_enabled(AppState& state, const std::string& plugin_id, bool enabled);

}  // namespace zarvo
