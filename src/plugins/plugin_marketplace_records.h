// The plugin marketplace's records: the two channel requests, one registry
// entry, the GitHub release answer, and the item the listing answers with.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct QuendaPluginMarketplaceRequest {
  std::optional<std::string> url;

  static constexpr std::string_view record_name = "QuendaPluginMarketplaceRequest";
  template <class Self = QuendaPluginMarketplaceRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("url", &Self::url)};
  }
};

struct QuendaPluginInstallMarketplaceRequest {
  std::optional<std::string> id;
  std::string repo;
  std::optional<std::string> version;
  std::optional<std::string> package_url;

  static constexpr std::string_view record_name = "QuendaPluginInstallMarketplaceRequest";
  template <class Self = QuendaPluginInstallMarketplaceRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id), field("repo", &Self::repo), field("version", &Self::version),
                      field("packageUrl", &Self::package_url)};
  }
};

struct QuendaPluginMarketplaceEntry {
  std::string id;
  std::string name;
  std::string author;
  std::string description;
  std::string repo;

  static constexpr std::string_view record_name = "QuendaPluginMarketplaceEntry";
  template <class Self = QuendaPluginMarketplaceEntry>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id), field("name", &Self::name), field("author", &Self::author),
                      field("description", &Self::description), field("repo", &Self::repo)};
  }
};

struct GitHubReleaseAsset {
  std::string name;
  std::string browser_download_url;

  static constexpr std::string_view record_name = "GitHubReleaseAsset";
  template <class Self = GitHubReleaseAsset>
  static constexpr auto record_fields() {
    return std::tuple{field("name", &Self::name), field("browser_download_url", &Self::browser_download_url)};
  }
};

struct GitHubReleaseResponse {
  std::vector<GitHubReleaseAsset> assets;

  static constexpr std::string_view record_name = "GitHubReleaseResponse";
  template <class Self = GitHubReleaseResponse>
  static constexpr auto record_fields() {
    return std::tuple{field("assets", &Self::assets, kDefault)};
  }
};

struct QuendaPluginMarketplaceItem {
  std::string id;
  std::string name;
  std::string author;
  std::string description;
  std::string repo;
  std::optional<std::string> version;
  std::optional<std::string> display_name;
  std::vector<std::string> capabilities;
  std::optional<std::string> package_url;
  std::optional<std::string> package_asset_name;
  std::optional<std::string> manifest_url;
  bool installed = false;
  std::optional<std::string> installed_plugin_id;
  std::optional<std::string> error;

  static constexpr std::string_view record_name = "QuendaPluginMarketplaceItem";
  template <class Self = QuendaPluginMarketplaceItem>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("name", &Self::name),
                      field("author", &Self::author),
                      field("description", &Self::description),
                      field("repo", &Self::repo),
                      field("version", &Self::version),
                      field("displayName", &Self::display_name),
                      field("capabilities", &Self::capabilities),
                      field("packageUrl", &Self::package_url),
                      field("packageAssetName", &Self::package_asset_name),
                      field("manifestUrl", &Self::manifest_url),
                      field("installed", &Self::installed),
                      field("installedPluginId", &Self::installed_plugin_id),
                      field("error", &Self::error)};
  }
};

}  // namespace zarvo
