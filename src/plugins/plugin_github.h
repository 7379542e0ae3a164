// The plugin marketplace's GitHub side: the three origins (settings, so tests
// reach a fake GitHub on 127.0.0.1; https only otherwise), the HTTP client
// (user agent, one time limit for a whole request, redirects followed by hand
// with each hop checked, bodies capped), repository names, manifest discovery,
// release-asset choice and the package download.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "plugins/plugin_manifest_records.h"
#include "plugins/plugin_marketplace_records.h"

namespace zarvo {

struct AppState;

inline constexpr const char* kDefaultPluginGithubWebOrigin = "https://github.com";
inline constexpr const char* kDefaultPluginGithubApiOrigin = "https://api.github.com";
inline constexpr const char* kDefaultPluginGithubRawOrigin = "https://raw.githubusercontent.com";

inline constexpr uint64_t kMaxPluginMarketplaceTextBytes = uint64_t{4} << 20;
inline constexpr uint64_t kMaxPluginManifestDownloadBytes = uint64_t{1} << 20;
inline constexpr uint64_t kMaxPluginPackageDownloadBytes = uint64_t{64} << 20;

struct PluginGithubOrigins {
  std::string web = kDefaultPluginGithubWebOrigin;
  std::string api = kDefaultPluginGithubApiOrigin;
  std::string raw = kDefaultPluginGithubRawOrigin;
};

// "https://host[:port]", or "http://127.0.0.1:<port>" (tests).
bool is_plugin_marketplace_origin(std::string_view origin);
// The origins the settings name (the defaults when unset); a value that is
// no origin fails with "plugin marketplace origin must use https: <value>".
Result<PluginGithubOrigins> plugin_github_origins(const AppState& state);

struct MarketplaceClient {
  PluginGithubOrigins origins;
  std::string user_agent;
  // For one whole request: connection, every redirect and the body.
  int64_t time_limit_ms = 20000;
  int max_redirects = 8;
};

MarketplaceClient build_marketplace_client(const PluginGithubOrigins& origins);

// The body of a 2xx answer to a GET of a URL under one of the three origins.
Result<std::string> fetch_github_text(const MarketplaceClient& client, const std::string& url,
                                      uint64_t max_bytes = kMaxPluginMarketplaceTextBytes);

// "owner/name", from any of the written forms.
Result<std::string> normalize_github_repo(const PluginGithubOrigins& origins, std::string_view repo);

struct ResolvedRepoManifest {
  RawQuendaPluginManifest manifest;
  std::string url;
  std::string branch;
};
Result<ResolvedRepoManifest> resolve_repo_manifest(const MarketplaceClient& client, const std::string& repo,
                                                   const std::string& fallback_name);

// The package asset of the release for `version` (then the latest release),
// none when no release offers one.
Result<std::optional<GitHubReleaseAsset>> find_release_asset(const MarketplaceClient& client, std::string_view repo,
                                                             const std::optional<std::string>& version);

// Downloads a package URL of the web origin into `file`.
Status download_plugin_package(const MarketplaceClient& client, const std::string& url,
                               const std::filesystem::path& file, uint64_t max_bytes = kMaxPluginPackageDownloadBytes);

}  // namespace zarvo
