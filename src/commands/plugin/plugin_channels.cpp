// The "plugins:" channel bodies (see plugin_channels.h).
#include "commands/plugin/plugin_channels.h"

#include <algorithm>
#include <system_error>

#include "commands/plugin/plugin_contributions.h"
#include "commands/plugin/plugin_install.h"
#include "commands/plugin/plugin_marketplace.h"
#include "commands/system/desktop_services.h"
#include "commands/system/file_dialogs.h"
#include "core/value_excerpt.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "plugins/plugin_data_reads.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_manifest.h"
#include "plugins/plugin_summary.h"

namespace zarvo {
namespace fs = std::filesystem;
namespace {

// One text member: absent, of another type or blank counts as absent.
std::optional<std::string> probe_text(const Json& payload, const char* key, bool trimmed) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (is_blank(text)) return std::nullopt;
  return trimmed ? trim_text(text) : text;
}

std::string not_installed_text(const std::string& id) { return "plugin " + backquoted(id) + " is not installed"; }

template <class Request>
Result<Request> read_channel_record(const Json& payload, const std::string& channel) {
  auto request = read_record_value<Request>(payload);
  if (!request) return make_error(channel + " payload invalid: " + request.error());
  return std::move(*request);
}

Json run_sync(AppState& state) {
  auto synced = collect_plugin_contributions(state);
  return synced ? std::move(*synced) : failure_reply_value(synced.error());
}

template <class Fn>
Result<Json> under_plugins_lock(Fn&& fn) {
  auto done = plugins_change_lock().with([&](std::monostate&) { return fn(); });
  if (!done) return std::move(done).take_error();
  return std::move(*done);
}

Json ordered_view(std::initializer_list<std::pair<const char*, Json>> members) {
  Json value = Json::object();
  std::vector<std::string_view> order;
  for (const auto& [key, member] : members) {
    value[key] = member;
    order.emplace_back(key);
  }
  return with_member_order(std::move(value), order);
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json widget_view(AppState& state, const std::string& plugin_id, const RawQuendaPluginManifest& manifest,
                 const RawQuendaPluginHomeWidget& widget, const char* zone) {
  std::optional<std::string> source;
  if (widget.source && !is_blank(*widget.source)) source = trim_text(*widget.source);
  uint64_t limit = plugin_read_limit(widget.limit);
  Json data;
  if (source) {
    auto read = read_plugin_data(state, manifest, *source, limit, std::nullopt, std::nullopt);
    data = read ? std::move(*read) : Json{{"success", false}, {"error", read.error()}};
  }
  return ordered_view({{"id", plugin_id + ":" + widget.id},
                       {"pluginId", plugin_id},
                       {"pluginName", manifest.name},
                       {"zone", zone},
                       {"title", widget.title},
                       {"subtitle", optional_text(widget.subtitle)},
                       {"kind", widget.kind},
                       {"source", optional_text(source)},
                       {"label", optional_text(widget.label)},
                       {"prompt", optional_text(widget.prompt)},
                       {"icon", optional_text(widget.icon)},
                       {"tone", optional_text(widget.tone)},
                       {"order", widget.order.value_or(0)},
                       {"limit", limit},
                       {"data", std::move(data)}});
}

Json quick_action_view(const std::string& plugin_id, const RawQuendaPluginManifest& manifest,
                       const RawQuendaPluginHomeAction& action) {
  return ordered_view({{"id", plugin_id + ":" + action.id},
                       {"pluginId", plugin_id},
                       {"pluginName", manifest.name},
                       {"label", action.label},
                       {"prompt", optional_text(action.prompt)},
                       {"target", optional_text(action.target)},
                       {"mode", optional_text(action.mode)},
                       {"icon", optional_text(action.icon)},
                       {"tone", optional_text(action.tone)},
                       {"order", action.order.value_or(0)}});
}

int64_t order_of(const Json& view) {
  auto it = view.find("order");
  if (it == view.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return 0;
  return it->get<int64_t>();
}

Json sorted_by_order(std::vector<Json> views) {
  std::stable_sort(views.begin(), views.end(), [](const Json& a, const Json& b) { return order_of(a) < order_of(b); });
  Json out = Json::array();
  for (Json& view : views) out.push_back(std::move(view));
  return out;
}

// Whether `dir` is really "<cache>/<marketplace>/<name>" of the plugins home.
bool is_plugin_name_folder(AppState& state, const fs::path& dir, const QuendaPluginIndexEntry& entry,
                           const std::string& plugin_id) {
  auto cache = plugins_cache_dir(state);
  if (!cache) return false;
  std::error_code ec;
  fs::path real_cache = fs::canonical(*cache, ec);
  if (ec) return false;
  if (fs::symlink_status(dir, ec).type() != fs::file_type::directory) return false;
  fs::path real_dir = fs::canonical(dir, ec);
  if (ec) return false;
  std::string name = plugin_id.substr(0, plugin_id.rfind('@'));
  return real_dir == real_cache / entry.marketplace / name;
}

}  // namespace

Result<Json> plugins_list(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(QuendaPluginIndex index, read_plugin_index(state));
  Json plugins = Json::array();
  for (const auto& [id, entry] : index.plugins)
    plugins.push_back(record_to_value(build_plugin_summary(state, id, entry)));
  ZARVO_TRY_ASSIGN(fs::path home, plugins_home_dir(state));
  return Json{{"success", true}, {"schemaVersion", 1}, {"root", home.string()}, {"plugins", std::move(plugins)}};
}

Result<Json> plugins_home(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::vector<EnabledPlugin> plugins, list_enabled_plugins(state));
  std::vector<Json> widgets, sidebar, actions;
  for (const EnabledPlugin& plugin : plugins) {
    const auto& caps = plugin.manifest.permissions.capabilities;
    if (std::find(caps.begin(), caps.end(), "ui.home") == caps.end()) continue;
    for (const auto& widget : plugin.manifest.home.widgets)
      widgets.push_back(widget_view(state, plugin.id, plugin.manifest, widget, "main"));
    for (const auto& section : plugin.manifest.home.sidebar_sections)
      sidebar.push_back(widget_view(state, plugin.id, plugin.manifest, section, "sidebar"));
    for (const auto& action : plugin.manifest.home.quick_actions)
      actions.push_back(quick_action_view(plugin.id, plugin.manifest, action));
  }
  return Json{{"success", true},
              {"widgets", sorted_by_order(std::move(widgets))},
              {"sidebarSections", sorted_by_order(std::move(sidebar))},
              {"quickActions", sorted_by_order(std::move(actions))}};
}

Result<Json> plugins_install(AppState& state, const Json& payload) {
  auto path = probe_text(payload, "path", true);
  if (!path) return make_error("plugins:install requires `path`");
  return install_plugin_package(state, *path, "local");
}

Result<Json> uninstall_plugin(AppState& state, const std::string& plugin_id) {
  ZARVO_TRY_STATUS(validate_plugin_id(plugin_id));
  return under_plugins_lock([&]() -> Result<Json> {
    ZARVO_TRY_ASSIGN(QuendaPluginIndex index, read_plugin_index(state));
    auto found = index.plugins.find(plugin_id);
    if (found == index.plugins.end()) return make_error(not_installed_text(plugin_id));
    QuendaPluginIndexEntry entry = found->second;
    index.plugins.erase(found);
    fs::path root(entry.root);
    fs::path folder = root.has_parent_path() ? root.parent_path() : root;
    // Only the plugin's own folder of the cache goes: an index edited to point
    // elsewhere loses its entry and nothing more.
    if (is_plugin_name_folder(state, folder, entry, plugin_id)) ZARVO_TRY_STATUS(remove_plugin_path(folder));
    ZARVO_TRY_STATUS(write_plugin_index(state, index));
    Json sync = run_sync(state);
    emit_event("plugins:changed", Json{{"at", now_millis_text()}, {"pluginId", plugin_id}});
    return Json{{"success", true}, {"pluginId", plugin_id}, {"sync", std::move(sync)}};
  });
}

Result<Json> plugins_uninstall(AppState& state, const Json& payload) {
  auto id = probe_text(payload, "pluginId", true);
  if (!id) return make_error("plugins:uninstall requires `pluginId`");
  return uninstall_plugin(state, *id);
}

Result<Json> set_plugin_enabled(AppState& state, const std::string& plugin_id, bool enabled) {
  ZARVO_TRY_STATUS(validate_plugin_id(plugin_id));
  return under_plugins_lock([&]() -> Result<Json> {
    ZARVO_TRY_ASSIGN(QuendaPluginIndex index, read_plugin_index(state));
    auto found = index.plugins.find(plugin_id);
    if (found == index.plugins.end()) return make_error(not_installed_text(plugin_id));
    found->second.enabled = enabled;
    found->second.updated_at = now_millis_text();
    QuendaPluginSummary summary = build_plugin_summary(state, plugin_id, found->second);
    ZARVO_TRY_STATUS(write_plugin_index(state, index));
    Json sync = run_sync(state);
    emit_event("plugins:changed", Json{{"at", now_millis_text()}, {"enabled", enabled}, {"pluginId", plugin_id}});
    return Json{{"success", true}, {"plugin", record_to_value(summary)}, {"sync", std::move(sync)}};
  });
}

Result<Json> plugins_set_enabled(AppState& state, const Json& payload) {
  auto id = probe_text(payload, "pluginId", true);
  if (!id) return make_error("plugins:set-enabled requires `pluginId`");
  auto it = payload.find("enabled");
  if (it == payload.end() || !it->is_boolean()) return make_error("plugins:set-enabled requires `enabled`");
  return set_plugin_enabled(state, *id, it->get<bool>());
}

Result<Json> plugins_sync_capabilities(AppState& state, const Json&) { return collect_plugin_contributions(state); }

Result<Json> plugins_read_data(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto request, read_channel_record<QuendaPluginReadDataRequest>(payload, "plugins:read-data"));
  ZARVO_TRY_STATUS(validate_plugin_id(request.plugin_id));
  ZARVO_TRY_ASSIGN(QuendaPluginIndex index, read_plugin_index(state));
  auto found = index.plugins.find(request.plugin_id);
  if (found == index.plugins.end()) return make_error(not_installed_text(request.plugin_id));
  if (!found->second.enabled) return make_error("plugin " + backquoted(request.plugin_id) + " is disabled");
  ZARVO_TRY_ASSIGN(RawQuendaPluginManifest manifest, load_plugin_manifest(fs::path(found->second.root)));
  std::string source = trim_text(request.source);
  ZARVO_TRY_ASSIGN(Json data, read_plugin_data(state, manifest, source, plugin_read_limit(request.limit), request.kind,
                                               request.query));
  return Json{{"success", true}, {"pluginId", request.plugin_id}, {"source", source}, {"data", std::move(data)}};
}

Result<Json> plugins_marketplace(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto request, read_channel_record<QuendaPluginMarketplaceRequest>(payload, "plugins:marketplace"));
  return list_plugin_marketplace(state, request);
}

Result<Json> plugins_install_marketplace(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto request,
                   read_channel_record<QuendaPluginInstallMarketplaceRequest>(payload, "plugins:install-marketplace"));
  return install_plugin_from_marketplace(state, request);
}

Result<Json> plugins_open_data_dir(AppState& state, const Json& payload) {
  std::optional<std::string> id;
  if (payload.is_object()) {
    auto it = payload.find("pluginId");
    if (it != payload.end() && it->is_string() && !is_blank(it->get_ref<const std::string&>()))
      id = it->get<std::string>();
  }
  ZARVO_TRY_ASSIGN(fs::path folder, id ? plugin_data_dir(state, *id) : plugins_data_root(state));
  ZARVO_TRY_STATUS(current_desktop_services().open_target(folder.string()));
  return Json{{"success", true}, {"path", folder.string()}};
}

Result<Json> plugins_preview_contributions(AppState& state, const Json& payload) {
  auto id = probe_text(payload, "pluginId", true);
  if (!id) return make_error("plugins:preview-contributions requires `pluginId`");
  return preview_plugin_contributions(state, *id);
}

}  // namespace zarvo

namespace zarvo {

Result<Json> plugins_choose_package(AppState&, const Json& payload) {
  // A key probe: a payload that is no object, or a `folder` that is no JSON
  // boolean, counts as absent (the archive dialog).
  bool folder = json_bool_member(payload, "folder").value_or(false);
  ZARVO_TRY_ASSIGN(std::vector<std::string> paths,
                   show_open_file_dialog(folder ? "选择插件文件夹" : "选择插件压缩包", folder, false));
  if (paths.empty()) return Json{{"success", true}, {"canceled", true}, {"path", nullptr}};
  return Json{{"success", true}, {"canceled", false}, {"path", paths.front()}};
}

}  // namespace zarvo
