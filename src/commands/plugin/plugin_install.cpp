// Installing a plugin package (see plugin_install.h).
#include "commands/plugin/plugin_install.h"

#include <system_error>

#include "commands/plugin/plugin_contributions.h"
#include "core/paths.h"
#include "core/value_excerpt.h"
#include "events/event_sink.h"
#include "file_refs/opened_files.h"
#include "helpers/staging_paths.h"
#include "helpers/time_ids.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_manifest.h"
#include "plugins/plugin_rules.h"
#include "plugins/plugin_summary.h"

namespace zarvo {
namespace fs = std::filesystem;
namespace {

std::string millis_text() { return std::to_string(now_millis()); }

Status remove_if_present(const fs::path& path) { return remove_plugin_path(path); }

Status make_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return make_error(io_error_text(ec));
  return ok_status();
}

Status rename_path(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return make_error(io_error_text(ec));
  return ok_status();
}

Result<Json> install_locked(AppState& state, const std::string& source, const std::string& marketplace,
                            const PluginPackageCaps& caps) {
  ZARVO_TRY_ASSIGN(fs::path home, plugins_home_dir(state));
  // The staging folder and the staged copy go on every way out, a refusal
  // too; a run killed meanwhile leaves them to the next start.
  StagingPath staging(home / ".tmp" / staging_name("install"));
  ZARVO_TRY_STATUS(make_dirs(staging.path()));

  std::error_code ec;
  fs::path source_path(source);
  fs::path root;
  if (fs::is_directory(source_path, ec)) {
    ZARVO_TRY_ASSIGN(root, find_plugin_root(source_path));
  } else {
    // The archive picked is opened once through the door of a file its
    // caller names (a link in the workspace on its way refused) and read
    // from that descriptor.
    ZARVO_TRY_ASSIGN(OpenedFile archive, open_caller_named_file(state, source_path));
    ZARVO_TRY_ASSIGN(root, extract_plugin_archive(archive, staging.path(), caps));
  }
  ZARVO_TRY_ASSIGN(RawQuendaPluginManifest manifest, load_plugin_manifest(root));
  std::string plugin_id = manifest.name + "@" + marketplace;
  std::string version = manifest.version.value_or("local");

  ZARVO_TRY_ASSIGN(fs::path cache, plugins_cache_dir(state));
  fs::path name_dir = cache / marketplace / manifest.name;
  fs::path active = name_dir / version;
  StagingPath staged(name_dir / staging_name(".staged"));
  fs::path backup = name_dir / (".backup-" + millis_text() + "-" + version);
  ZARVO_TRY_STATUS(make_dirs(name_dir));
  ZARVO_TRY_STATUS(copy_plugin_tree(root, staged.path(), caps));
  ZARVO_TRY_STATUS(load_plugin_manifest(staged.path()));

  bool backed_up = false;
  if (fs::symlink_status(active, ec).type() != fs::file_type::not_found && !ec) {
    ZARVO_TRY_STATUS(remove_if_present(backup));
    if (auto moved = rename_path(active, backup); !moved)
      return make_error("failed to back up existing plugin: " + moved.error());
    backed_up = true;
  }
  if (auto activated = rename_path(staged.path(), active); !activated) {
    if (backed_up) (void)rename_path(backup, active);
    return make_error("failed to activate plugin: " + activated.error());
  }
  staged.keep();
  ZARVO_TRY_STATUS(remove_if_present(backup));
  ZARVO_TRY_STATUS(remove_path_as_is(staging.path()));

  ZARVO_TRY_ASSIGN(QuendaPluginIndex index, read_plugin_index(state));
  std::string now = now_millis_text();
  QuendaPluginIndexEntry entry;
  // Every install, a reinstall too, leaves the plugin switched off: its files
  // are new code, and nothing of it runs before the user enables it.
  entry.enabled = false;
  entry.active_version = version;
  entry.marketplace = marketplace;
  auto previous = index.plugins.find(plugin_id);
  entry.installed_at = previous != index.plugins.end() ? previous->second.installed_at : now;
  entry.updated_at = now;
  entry.root = active.string();
  entry.granted_capabilities = manifest.permissions.capabilities;
  entry.approval_required = manifest.permissions.approval_required;
  index.plugins[plugin_id] = entry;
  ZARVO_TRY_STATUS(write_plugin_index(state, index));

  auto synced = collect_plugin_contributions(state);
  Json sync = synced ? std::move(*synced) : failure_reply_value(synced.error());

  ZARVO_TRY_ASSIGN(QuendaPluginIndex written, read_plugin_index(state));
  auto found = written.plugins.find(plugin_id);
  if (found == written.plugins.end()) return make_error("installed plugin index entry missing");
  QuendaPluginSummary summary = build_plugin_summary(state, plugin_id, found->second);
  emit_event("plugins:changed", Json{{"at", now_millis_text()}, {"pluginId", plugin_id}});
  return Json{{"success", true}, {"plugin", record_to_value(summary)}, {"sync", std::move(sync)}};
}

}  // namespace

Result<Json> install_plugin_package(AppState& state, const std::string& source, const std::string& marketplace,
                                    const PluginPackageCaps& caps) {
  ZARVO_TRY_STATUS(validate_plugin_identifier(marketplace, "plugin marketplace"));
  std::error_code ec;
  if (fs::status(fs::path(source), ec).type() == fs::file_type::not_found || ec)
    return make_error("plugin source does not exist: " + value_excerpt(source));
  auto done =
      plugins_change_lock().with([&](std::monostate&) { return install_locked(state, source, marketplace, caps); });
  if (!done) return std::move(done).take_error();
  return std::move(*done);
}

}  // namespace zarvo
