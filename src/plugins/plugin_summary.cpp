// Builds the summary of one installed plugin (see plugin_summary.h).
#include "plugins/plugin_summary.h"

#include "helpers/text_basics.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_manifest.h"
#include "plugins/plugin_rules.h"

namespace zarvo {
namespace {

std::optional<std::string> resolved_path_text(const std::filesystem::path& root, std::string_view label,
                                              const std::optional<std::string>& text) {
  auto resolved = resolve_plugin_relative_path(root, label, text);
  if (!resolved || !*resolved) return std::nullopt;
  return (*resolved)->string();
}

}  // namespace

QuendaPluginSummary build_plugin_summary(const AppState& state, const std::string& plugin_id,
                                         const QuendaPluginIndexEntry& entry) {
  std::filesystem::path root(entry.root);
  auto manifest = load_plugin_manifest(root);
  size_t at = plugin_id.rfind('@');
  std::string id_name = at == std::string::npos ? plugin_id : plugin_id.substr(0, at);
  auto data_dir = plugin_data_dir(state, plugin_id);

  QuendaPluginSummary summary;
  summary.id = plugin_id;
  summary.enabled = entry.enabled;
  summary.marketplace = entry.marketplace;
  summary.installed_at = entry.installed_at;
  summary.updated_at = entry.updated_at;
  summary.root = entry.root;
  summary.data_dir = data_dir ? data_dir->string() : std::string();
  if (!manifest) {
    summary.name = id_name;
    summary.display_name = id_name;
    summary.version = entry.active_version;
    summary.capabilities = entry.granted_capabilities;
    summary.approval_required = entry.approval_required;
    summary.error = manifest.error();
    return summary;
  }
  const RawQuendaPluginManifest& m = *manifest;
  summary.name = m.name;
  summary.display_name = m.name;
  if (m.interface && m.interface->display_name && !is_blank(*m.interface->display_name)) {
    summary.display_name = trim_text(*m.interface->display_name);
  }
  summary.version = m.version.value_or("local");
  summary.description = m.description;
  summary.capabilities = m.permissions.capabilities;
  summary.approval_required = m.permissions.approval_required;
  for (const auto& [slot, path] : m.ui) summary.ui_slots.push_back(slot);
  summary.mcp_servers_path = resolved_path_text(root, "mcpServers", m.mcp_servers);
  summary.skills_path = resolved_path_text(root, "skills", m.skills);
  summary.actions_path = resolved_path_text(root, "actions", m.actions);
  summary.media_path = resolved_path_text(root, "media", m.media);
  summary.home_widgets = m.home.widgets.size() + m.home.sidebar_sections.size();
  summary.home_quick_actions = m.home.quick_actions.size();
  return summary;
}

}  // namespace zarvo
