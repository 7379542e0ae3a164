// The plugin marketplace operations (see plugin_marketplace.h).
#include "commands/plugin/plugin_marketplace.h"

#include <system_error>

#include "commands/plugin/plugin_install.h"
#include "core/paths.h"
#include "core/value_excerpt.h"
#include "helpers/staging_paths.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "plugins/plugin_folders.h"

namespace zarvo {
namespace fs = std::filesystem;
namespace {

std::string display_name_of(const RawQuendaPluginManifest& manifest) {
  if (manifest.interface && manifest.interface->display_name && !is_blank(*manifest.interface->display_name))
    return trim_text(*manifest.interface->display_name);
  return manifest.name;
}

std::string branch_archive_url(const MarketplaceClient& client, const std::string& repo, const std::string& branch) {
  return client.origins.web + "/" + repo + "/archive/refs/heads/" + branch + ".zip";
}

QuendaPluginMarketplaceItem resolve_item(const MarketplaceClient& client, const QuendaPluginIndex& index,
                                         const QuendaPluginMarketplaceEntry& entry) {
  QuendaPluginMarketplaceItem item;
  item.id = entry.id;
  item.name = entry.name;
  item.author = entry.author;
  item.description = entry.description;
  item.repo = entry.repo;
  auto repo = normalize_github_repo(client.origins, entry.repo);
  if (!repo) {
    item.error = repo.error();
    return item;
  }
  auto resolved = resolve_repo_manifest(client, *repo, entry.id);
  if (!resolved) {
    item.installed = index.plugins.contains(entry.id + "@community");
    item.error = resolved.error();
    return item;
  }
  const RawQuendaPluginManifest& manifest = resolved->manifest;
  std::string plugin_id = manifest.name + "@community";
  item.version = manifest.version;
  item.display_name = display_name_of(manifest);
  item.capabilities = manifest.permissions.capabilities;
  item.manifest_url = resolved->url;
  item.installed_plugin_id = plugin_id;
  item.installed = index.plugins.contains(plugin_id);
  auto asset = find_release_asset(client, *repo, manifest.version);
  if (!asset) {
    item.error = asset.error();
  } else if (*asset) {
    item.package_url = (*asset)->browser_download_url;
    item.package_asset_name = (*asset)->name;
  } else {
    item.package_url = branch_archive_url(client, *repo, resolved->branch);
    item.package_asset_name = resolved->branch + " source archive";
  }
  return item;
}

}  // namespace

Result<Json> list_plugin_marketplace(AppState& state, const QuendaPluginMarketplaceRequest& request,
                                     const MarketplaceClient& client) {
  std::string url =
      trimmed_non_blank(request.url).value_or(client.origins.raw + "/Tallix/Quenda-release/main/community-plugins.json");
  bool allowed = false;
  for (const std::string* origin : {&client.origins.raw, &client.origins.web, &client.origins.api})
    allowed = allowed || url.starts_with(*origin + "/");
  if (!allowed) return make_error("plugin marketplace registry must be a GitHub HTTPS URL");
  ZARVO_TRY_ASSIGN(std::string text, fetch_github_text(client, url));
  auto entries = read_json_text_as<std::vector<QuendaPluginMarketplaceEntry>>(text);
  if (!entries) return make_error("failed to parse " + backquoted(url) + ": " + entries.error());
  ZARVO_TRY_ASSIGN(QuendaPluginIndex index, read_plugin_index(state));
  Json plugins = Json::array();
  for (const QuendaPluginMarketplaceEntry& entry : *entries)
    plugins.push_back(record_to_ordered_value(resolve_item(client, index, entry)));
  return Json{{"success", true}, {"registryUrl", url}, {"plugins", std::move(plugins)}};
}

Result<Json> list_plugin_marketplace(AppState& state, const QuendaPluginMarketplaceRequest& request) {
  ZARVO_TRY_ASSIGN(PluginGithubOrigins origins, plugin_github_origins(state));
  return list_plugin_marketplace(state, request, build_marketplace_client(origins));
}

Result<Json> install_plugin_from_marketplace(AppState& state, const QuendaPluginInstallMarketplaceRequest& request,
                                             const MarketplaceClient& client) {
  ZARVO_TRY_ASSIGN(std::string repo, normalize_github_repo(client.origins, request.repo));
  std::string package_url;
  if (auto direct = trimmed_non_blank(request.package_url)) {
    package_url = *direct;
  } else {
    ZARVO_TRY_ASSIGN(ResolvedRepoManifest resolved, resolve_repo_manifest(client, repo, request.id.value_or("plugin")));
    std::optional<std::string> version = trimmed_non_blank(request.version);
    if (!version) version = resolved.manifest.version;
    ZARVO_TRY_ASSIGN(std::optional<GitHubReleaseAsset> asset, find_release_asset(client, repo, version));
    package_url = asset ? asset->browser_download_url : branch_archive_url(client, repo, resolved.branch);
  }
  ZARVO_TRY_ASSIGN(fs::path home, plugins_home_dir(state));
  StagingPath folder(home / ".tmp" / staging_name("marketplace"));
  std::error_code ec;
  fs::create_directories(folder.path(), ec);
  if (ec) return make_error(io_error_text(ec));
  fs::path file = folder.path() / "plugin-package.zip";
  ZARVO_TRY_STATUS(download_plugin_package(client, package_url, file));
  return install_plugin_package(state, file.string(), "community");
}

Result<Json> install_plugin_from_marketplace(AppState& state, const QuendaPluginInstallMarketplaceRequest& request) {
  ZARVO_TRY_ASSIGN(PluginGithubOrigins origins, plugin_github_origins(state));
  return install_plugin_from_marketplace(state, request, build_marketplace_client(origins));
}

}  // namespace zarvo
