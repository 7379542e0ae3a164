// The installed-plugin index ("index.json" of the plugins home) and the
// summary of one installed plugin that the plugins channels answer with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct QuendaPluginIndexEntry {
  bool enabled = false;
  std::string active_version;
  std::string marketplace;
  std::string installed_at;  // decimal milliseconds since the epoch
  std::string updated_at;
  std::string root;
  std::vector<std::string> granted_capabilities;
  std::vector<std::string> approval_required;

  static constexpr std::string_view record_name = "QuendaPluginIndexEntry";
  template <class Self = QuendaPluginIndexEntry>
  static constexpr auto record_fields() {
    return std::tuple{field("enabled", &Self::enabled),
                      field("activeVersion", &Self::active_version),
                      field("marketplace", &Self::marketplace),
                      field("installedAt", &Self::installed_at),
                      field("updatedAt", &Self::updated_at),
                      field("root", &Self::root),
                      field("grantedCapabilities", &Self::granted_capabilities, kDefault),
                      field("approvalRequired", &Self::approval_required, kDefault)};
  }
};

struct QuendaPluginIndex {
  uint32_t schema_version = 1;
  std::map<std::string, QuendaPluginIndexEntry> plugins;  // by plugin id, byte order

  static constexpr std::string_view record_name = "QuendaPluginIndex";
  template <class Self = QuendaPluginIndex>
  static constexpr auto record_fields() {
    return std::tuple{field("schemaVersion", &Self::schema_version), field("plugins", &Self::plugins, kDefault)};
  }
};

// One installed plugin as the front end sees it; a plugin whose manifest
// fails to load still has one, with `error` set.
struct QuendaPluginSummary {
  std::string id;
  std::string name;
  std::string display_name;
  std::string version;
  std::optional<std::string> description;
  bool enabled = false;
  std::string marketplace;
  std::string installed_at;
  std::string updated_at;
  std::string root;
  std::string data_dir;
  std::vector<std::string> capabilities;
  std::vector<std::string> approval_required;
  std::vector<std::string> ui_slots;
  std::optional<std::string> mcp_servers_path;
  std::optional<std::string> skills_path;
  std::optional<std::string> actions_path;
  std::optional<std::string> media_path;
  uint64_t home_widgets = 0;
  uint64_t home_quick_actions = 0;
  std::optional<std::string> error;

  static constexpr std::string_view record_name = "QuendaPluginSummary";
  template <class Self = QuendaPluginSummary>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("name", &Self::name),
                      field("displayName", &Self::display_name),
                      field("version", &Self::version),
                      field("description", &Self::description),
                      field("enabled", &Self::enabled),
                      field("marketplace", &Self::marketplace),
                      field("installedAt", &Self::installed_at),
                      field("updatedAt", &Self::updated_at),
                      field("root", &Self::root),
                      field("dataDir", &Self::data_dir),
                      field("capabilities", &Self::capabilities),
                      field("approvalRequired", &Self::approval_required),
                      field("uiSlots", &Self::ui_slots),
                      field("mcpServersPath", &Self::mcp_servers_path),
                      field("skillsPath", &Self::skills_path),
                      field("actionsPath", &Self::actions_path),
                      field("mediaPath", &Self::media_path),
                      field("homeWidgets", &Self::home_widgets),
                      field("homeQuickActions", &Self::home_quick_actions),
                      field("error", &Self::error)};
  }
};

}  // namespace zarvo
