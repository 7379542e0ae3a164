// Reading and checking a plugin root's manifest (see plugin_manifest.h).
#include "plugins/plugin_manifest.h"

#include <array>
#include <system_error>

#include "core/atomic_file.h"
#include "core/value_excerpt.h"
#include "helpers/text_basics.h"
#include "plugins/plugin_rules.h"

namespace zarvo {
namespace {

constexpr auto kManifestLocations = std::to_array<std::string_view>({
    ".zarvo-plugin/plugin.json",
    ".quenda-plugin/plugin.json",
    ".codex-plugin/plugin.json",
    "plugin.json",
});

constexpr auto kUiSlots = std::to_array<std::string_view>({
    "home",
    "settings",
    "homeWidget",
    "settingsPanel",
    "exportPanelAddon",
    "manuscriptSidebar",
    "videoInspectorPanel",
    "commandPaletteCommand",
    "knowledgeImporterPanel",
});

bool is_ui_slot(std::string_view name) { return std::find(kUiSlots.begin(), kUiSlots.end(), name) != kUiSlots.end(); }

// The root's own folder name for a manifest without a name: the last
// component as written, "plugin" when there is none or it is not UTF-8.
std::string fallback_plugin_name(const std::filesystem::path& root) {
  std::filesystem::path path = root;
  while (!path.empty()) {
    std::string last = path.filename().string();
    if (last == "..") return "plugin";
    if (!last.empty() && last != ".") return is_valid_utf8(last) ? last : "plugin";
    std::filesystem::path parent = path.parent_path();
    if (parent == path) break;
    path = std::move(parent);
  }
  return "plugin";
}


Status check_path(const std::filesystem::path& root, std::string_view label, const std::optional<std::string>& text) {
  auto resolved = resolve_plugin_relative_path(root, label, text);
  if (!resolved) return std::move(resolved).take_error();
  return ok_status();
}

Status validate_widget_list(const std::vector<RawQuendaPluginHomeWidget>& widgets, std::string_view list_label) {
  std::string list(list_label);
  if (widgets.size() > 12) return make_error(list + " supports at most 12 entries");
  for (const auto& widget : widgets) {
    ZARVO_TRY_STATUS(validate_plugin_identifier(widget.id, list + ".id"));
    std::string_view kind = trim_view(widget.kind);
    if (kind != "list" && kind != "metric" && kind != "prompt" && kind != "action") {
      return make_error(list + "." + widget.id + " uses unknown kind " + backquoted(kind));
    }
    if (widget.source) {
      std::string_view source = trim_view(*widget.source);
      if (!source.empty() && !is_plugin_data_source(source)) {
        return make_error(list + "." + widget.id + " uses unknown data source " + backquoted(source));
      }
    }
    if (widget.prompt) ZARVO_TRY_STATUS(validate_home_text(list + "." + widget.id + ".prompt", *widget.prompt, 240));
    ZARVO_TRY_STATUS(validate_home_text(list + "." + widget.id + ".title", widget.title, 80));
  }
  return ok_status();
}

}  // namespace

std::optional<std::filesystem::path> find_plugin_manifest_path(const std::filesystem::path& root) {
  for (std::string_view location : kManifestLocations) {
    std::filesystem::path candidate = root / std::filesystem::path(location);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

Result<RawQuendaPluginManifest> parse_plugin_manifest_text(std::string_view text) {
  return read_record_text<RawQuendaPluginManifest>(text);
}

Result<RawQuendaPluginManifest> load_plugin_manifest(const std::filesystem::path& root) {
  auto path = find_plugin_manifest_path(root);
  if (!path) return make_error("missing .zarvo-plugin/plugin.json");
  auto text = read_file_text(*path, kMaxPluginManifestBytes);
  if (!text) return make_error("failed to read plugin manifest: " + text.error());
  if (!is_valid_utf8(*text)) return make_error("failed to read plugin manifest: stream did not contain valid UTF-8");
  auto manifest = parse_plugin_manifest_text(*text);
  if (!manifest) return make_error("failed to parse plugin manifest: " + manifest.error());
  if (is_blank(manifest->name)) manifest->name = fallback_plugin_name(root);
  ZARVO_TRY_STATUS(validate_plugin_manifest(root, *manifest));
  return manifest;
}

Status validate_plugin_manifest(const std::filesystem::path& root, const RawQuendaPluginManifest& manifest) {
  ZARVO_TRY_STATUS(validate_plugin_identifier(manifest.name, "plugin name"));
  ZARVO_TRY_STATUS(validate_plugin_version(manifest.version.value_or("local")));
  for (const auto& capability : manifest.permissions.capabilities) {
    if (!is_known_plugin_capability(capability)) {
      return make_error("unknown plugin capability " + backquoted(capability));
    }
  }
  for (const auto& capability : manifest.permissions.approval_required) {
    if (!is_known_plugin_capability(capability)) {
      return make_error("unknown approval-required plugin capability " + backquoted(capability));
    }
  }
  for (const auto& host : manifest.permissions.network) ZARVO_TRY_STATUS(validate_plugin_network_host(host));
  for (const auto& [slot, path] : manifest.ui) {
    if (!is_ui_slot(slot)) return make_error("unknown plugin UI slot " + backquoted(slot));
    ZARVO_TRY_STATUS(check_path(root, "ui." + slot, path));
  }
  ZARVO_TRY_STATUS(check_path(root, "skills", manifest.skills));
  ZARVO_TRY_STATUS(check_path(root, "mcpServers", manifest.mcp_servers));
  ZARVO_TRY_STATUS(check_path(root, "apps", manifest.apps));
  ZARVO_TRY_STATUS(check_path(root, "actions", manifest.actions));
  ZARVO_TRY_STATUS(check_path(root, "media", manifest.media));
  if (manifest.interface) {
    ZARVO_TRY_STATUS(check_path(root, "interface.logo", manifest.interface->logo));
    ZARVO_TRY_STATUS(validate_default_prompt(manifest.interface->default_prompt));
  }
  return validate_plugin_home(manifest);
}

Status validate_plugin_home(const RawQuendaPluginManifest& manifest) {
  const RawQuendaPluginHome& home = manifest.home;
  bool has_entries = !home.widgets.empty() || !home.quick_actions.empty() || !home.sidebar_sections.empty();
  const auto& capabilities = manifest.permissions.capabilities;
  if (has_entries && std::find(capabilities.begin(), capabilities.end(), "ui.home") == capabilities.end()) {
    return make_error("home extensions require `ui.home` capability");
  }
  ZARVO_TRY_STATUS(validate_widget_list(home.widgets, "home.widgets"));
  ZARVO_TRY_STATUS(validate_widget_list(home.sidebar_sections, "home.sidebarSections"));
  if (home.quick_actions.size() > 12) return make_error("home.quickActions supports at most 12 entries");
  for (const auto& action : home.quick_actions) {
    ZARVO_TRY_STATUS(validate_plugin_identifier(action.id, "home.quickActions.id"));
    ZARVO_TRY_STATUS(validate_home_text("home.quickActions.label", action.label, 40));
    if (action.target) {
      std::string_view target = trim_view(*action.target);
      if (!target.empty() && target != "torvane" && target != "generationStudio" && target != "coverStudio" &&
          target != "manuscripts") {
        return make_error("home.quickActions." + action.id + " uses unknown target " + backquoted(target));
      }
    }
    if (action.prompt) ZARVO_TRY_STATUS(validate_home_text("home.quickActions.prompt", *action.prompt, 240));
  }
  return ok_status();
}

}  // namespace zarvo
