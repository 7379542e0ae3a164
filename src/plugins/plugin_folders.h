// The plugins home "quenda-plugins" in the application data folder, its
// fixed folders, the installed-plugin index "index.json", the enabled
// plugins with their manifests, and the small services the plugin
// operations share. Every folder named here is created on demand.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/lock.h"
#include "core/result.h"
#include "plugins/plugin_index_records.h"
#include "plugins/plugin_manifest_records.h"

namespace zarvo {

struct AppState;

Result<std::filesystem::path> plugins_home_dir(const AppState& state);
Result<std::filesystem::path> plugins_data_root(const AppState& state);
Result<std::filesystem::path> plugins_cache_dir(const AppState& state);
// "data/<id with each @ as __>", after `validate_plugin_id`.
Result<std::filesystem::path> plugin_data_dir(const AppState& state, std::string_view plugin_id);

// "<name>@<marketplace>", split at the last "@", both halves identifiers.
Status validate_plugin_id(std::string_view plugin_id);

// The index; a missing, unreadable or malformed "index.json" reads as empty
// (schema version 1, no plugins). Fails only when the home cannot be made.
Result<QuendaPluginIndex> read_plugin_index(const AppState& state);
// Writes the index whole (temporary file, fsync, rename). A present file
// that does not read as an index is first moved aside as
// "index.json.corrupt-<ms>", so nothing it held is overwritten.
Status write_plugin_index(const AppState& state, const QuendaPluginIndex& index);

struct EnabledPlugin {
  std::string id;
  QuendaPluginIndexEntry entry;
  RawQuendaPluginManifest manifest;
};
// Every enabled plugin in id order with its manifest, or the first manifest
// failure.
Result<std::vector<EnabledPlugin>> list_enabled_plugins(const AppState& state);

// Removes a file or a whole folder; a missing path is no failure. A link is
// removed as a link, never followed.
Status remove_plugin_path(const std::filesystem::path& path);

// Removes the staging an install or a marketplace download left behind when
// its run was killed: "<home>/.tmp/install-*" and "marketplace-*", and the
// staged copies "cache/<marketplace>/<name>/.staged-*", when no live run
// uses them (see `remove_stale_staging`). For start-up; answers how many went.
size_t remove_stale_plugin_staging(const AppState& state);

// The one lock that serialises every change of the installed plugins (an
// install from its staging folder to its summary, an uninstall, an enabling),
// so overlapping calls neither lose index entries nor share a folder.
// Broken: "plugins lock 已损坏".
Guarded<std::monostate>& plugins_change_lock();

// {"success": false, "error": text}
Json failure_reply_value(std::string_view error);

}  // namespace zarvo
