// The plugin manifest as a plugin root holds it: the manifest itself, what it
// asks for, how it presents itself and its home-page extensions. Read only,
// never written; every key may be absent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct RawQuendaPluginPermissions {
  std::vector<std::string> capabilities;
  std::vector<std::string> network;
  std::vector<std::string> approval_required;

  static constexpr std::string_view record_name = "RawQuendaPluginPermissions";
  static constexpr bool record_defaults = true;
  template <class Self = RawQuendaPluginPermissions>
  static constexpr auto record_fields() {
    return std::tuple{field("capabilities", &Self::capabilities), field("network", &Self::network),
                      field("approvalRequired", &Self::approval_required)};
  }
};

struct RawQuendaPluginInterface {
  std::optional<std::string> display_name;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<std::string> developer_name;
  std::optional<std::string> category;
  std::vector<std::string> capabilities;
  Json default_prompt;  // null: unset
  std::optional<std::string> logo;

  static constexpr std::string_view record_name = "RawQuendaPluginInterface";
  static constexpr bool record_defaults = true;
  template <class Self = RawQuendaPluginInterface>
  static constexpr auto record_fields() {
    return std::tuple{field("displayName", &Self::display_name),
                      field("shortDescription", &Self::short_description),
                      field("longDescription", &Self::long_description),
                      field("developerName", &Self::developer_name),
                      field("category", &Self::category),
                      field("capabilities", &Self::capabilities),
                      field("defaultPrompt", &Self::default_prompt),
                      field("logo", &Self::logo)};
  }
};

// One widget of the home page's main area, or one section of its sidebar.
struct RawQuendaPluginHomeWidget {
  std::string id;
  std::string title;
  std::optional<std::string> subtitle;
  std::string kind;
  std::optional<std::string> source;
  std::optional<std::string> label;
  std::optional<std::string> prompt;
  std::optional<std::string> icon;
  std::optional<std::string> tone;
  std::optional<int64_t> order;
  std::optional<uint64_t> limit;

  static constexpr std::string_view record_name = "RawQuendaPluginHomeWidget";
  static constexpr bool record_defaults = true;
  template <class Self = RawQuendaPluginHomeWidget>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),         field("title", &Self::title),   field("subtitle", &Self::subtitle),
        field("kind", &Self::kind),     field("source", &Self::source), field("label", &Self::label),
        field("prompt", &Self::prompt), field("icon", &Self::icon),     field("tone", &Self::tone),
        field("order", &Self::order),   field("limit", &Self::limit)};
  }
};

struct RawQuendaPluginHomeAction {
  std::string id;
  std::string label;
  std::optional<std::string> prompt;
  std::optional<std::string> target;
  std::optional<std::string> mode;
  std::optional<std::string> icon;
  std::optional<std::string> tone;
  std::optional<int64_t> order;

  static constexpr std::string_view record_name = "RawQuendaPluginHomeAction";
  static constexpr bool record_defaults = true;
  template <class Self = RawQuendaPluginHomeAction>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),         field("label", &Self::label), field("prompt", &Self::prompt),
                      field("target", &Self::target), field("mode", &Self::mode),   field("icon", &Self::icon),
                      field("tone", &Self::tone),     field("order", &Self::order)};
  }
};

struct RawQuendaPluginHome {
  std::vector<RawQuendaPluginHomeWidget> widgets;
  std::vector<RawQuendaPluginHomeAction> quick_actions;
  std::vector<RawQuendaPluginHomeWidget> sidebar_sections;

  static constexpr std::string_view record_name = "RawQuendaPluginHome";
  static constexpr bool record_defaults = true;
  template <class Self = RawQuendaPluginHome>
  static constexpr auto record_fields() {
    return std::tuple{field("widgets", &Self::widgets), field("quickActions", &Self::quick_actions),
                      field("sidebarSections", &Self::sidebar_sections)};
  }
};

struct RawQuendaPluginManifest {
  std::string name;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<std::string> min_app_version;
  std::vector<std::string> platforms;
  std::optional<std::string> skills;
  std::optional<std::string> mcp_servers;
  std::optional<std::string> apps;
  std::optional<std::string> actions;
  std::optional<std::string> media;
  std::map<std::string, std::string> ui;  // slot name to path, held sorted
  RawQuendaPluginPermissions permissions;
  std::optional<RawQuendaPluginInterface> interface;
  RawQuendaPluginHome home;

  static constexpr std::string_view record_name = "RawQuendaPluginManifest";
  static constexpr bool record_defaults = true;
  template <class Self = RawQuendaPluginManifest>
  static constexpr auto record_fields() {
    return std::tuple{field("name", &Self::name),
                      field("version", &Self::version),
                      field("description", &Self::description),
                      field("minAppVersion", &Self::min_app_version),
                      field("platforms", &Self::platforms),
                      field("skills", &Self::skills),
                      field("mcpServers", &Self::mcp_servers),
                      field("apps", &Self::apps),
                      field("actions", &Self::actions),
                      field("media", &Self::media),
                      field("ui", &Self::ui),
                      field("permissions", &Self::permissions),
                      field("interface", &Self::interface),
                      field("home", &Self::home)};
  }
};

}  // namespace zarvo
