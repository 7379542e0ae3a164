// The plugins home, its folders and the installed-plugin index (see
// plugin_folders.h).
#include "plugins/plugin_folders.h"

#include <chrono>
#include <system_error>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/staging_paths.h"
#include "helpers/text_basics.h"
#include "plugins/plugin_manifest.h"
#include "plugins/plugin_rules.h"

namespace zarvo {
namespace fs = std::filesystem;
namespace {

Result<fs::path> made_dir(const fs::path& dir) {
  ZARVO_TRY_STATUS(create_private_dirs(dir));
  return dir;
}

fs::path index_path(const fs::path& home) { return home / "index.json"; }

// The index a file holds, or nothing when there is no file or it does not
// read as one.
std::optional<QuendaPluginIndex> index_in_file(const fs::path& path) {
  auto text = read_file_text(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto index = read_record_text<QuendaPluginIndex>(*text);
  if (!index) return std::nullopt;
  return std::move(*index);
}

}  // namespace

Result<fs::path> plugins_home_dir(const AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path data, app_data_dir(state));
  return made_dir(data / "quenda-plugins");
}

Result<fs::path> plugins_data_root(const AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path home, plugins_home_dir(state));
  return made_dir(home / "data");
}

Result<fs::path> plugins_cache_dir(const AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path home, plugins_home_dir(state));
  return made_dir(home / "cache");
}

Result<fs::path> plugin_data_dir(const AppState& state, std::string_view plugin_id) {
  ZARVO_TRY_STATUS(validate_plugin_id(plugin_id));
  ZARVO_TRY_ASSIGN(fs::path root, plugins_data_root(state));
  return made_dir(root / replace_all(plugin_id, "@", "__"));
}

Status validate_plugin_id(std::string_view plugin_id) {
  size_t at = plugin_id.rfind('@');
  if (at == std::string_view::npos) return make_error("plugin id must use `<name>@<marketplace>`");
  ZARVO_TRY_STATUS(validate_plugin_identifier(plugin_id.substr(0, at), "plugin name"));
  return validate_plugin_identifier(plugin_id.substr(at + 1), "plugin marketplace");
}

Result<QuendaPluginIndex> read_plugin_index(const AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path home, plugins_home_dir(state));
  QuendaPluginIndex index = index_in_file(index_path(home)).value_or(QuendaPluginIndex{});
  index.schema_version = 1;
  return index;
}

Status write_plugin_index(const AppState& state, const QuendaPluginIndex& index) {
  ZARVO_TRY_ASSIGN(fs::path home, plugins_home_dir(state));
  fs::path path = index_path(home);
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !index_in_file(path)) {
    ZARVO_TRY_STATUS(move_aside_corrupt(path));
  }
  QuendaPluginIndex written = index;
  written.schema_version = 1;
  return save_json_file(path, record_to_value(written));
}

Result<std::vector<EnabledPlugin>> list_enabled_plugins(const AppState& state) {
  ZARVO_TRY_ASSIGN(QuendaPluginIndex index, read_plugin_index(state));
  std::vector<EnabledPlugin> enabled;
  for (auto& [id, entry] : index.plugins) {
    if (!entry.enabled) continue;
    ZARVO_TRY_ASSIGN(RawQuendaPluginManifest manifest, load_plugin_manifest(fs::path(entry.root)));
    enabled.push_back(EnabledPlugin{id, std::move(entry), std::move(manifest)});
  }
  return enabled;
}

Status remove_plugin_path(const fs::path& path) { return remove_path_as_is(path); }

size_t remove_stale_plugin_staging(const AppState& state) {
  // Nothing is made here: a home without plugins stays without the folder.
  auto data = app_data_dir(state);
  if (!data.ok()) return 0;
  const fs::path home = *data / "quenda-plugins";
  size_t removed = remove_stale_staging(home / ".tmp", {"install", "marketplace"});
  std::error_code ec;
  for (fs::directory_iterator market(home / "cache", ec), end; !ec && market != end; market.increment(ec)) {
    std::error_code type_ec;
    if (market->is_symlink(type_ec) || !market->is_directory(type_ec)) continue;
    std::error_code name_ec;
    for (fs::directory_iterator name(market->path(), name_ec); !name_ec && name != end; name.increment(name_ec)) {
      if (name->is_symlink(type_ec) || !name->is_directory(type_ec)) continue;
      removed += remove_stale_staging(name->path(), {".staged"});
    }
  }
  return removed;
}

Guarded<std::monostate>& plugins_change_lock() {
  static Guarded<std::monostate> lock(broken_lock_text("plugins"));
  return lock;
}

Json failure_reply_value(std::string_view error) { return Json{{"success", false}, {"error", std::string(error)}}; }

}  // namespace zarvo
