// The plugin marketplace's GitHub client (see plugin_github.h).
#include "plugins/plugin_github.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>

#include "app_state/app_state.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/value_excerpt.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "http_utils/http_exchange.h"
#include "http_utils/http_reason_phrase.h"
#include "plugins/plugin_manifest.h"

namespace zarvo {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLoopbackPrefix = "http://127.0.0.1:";

constexpr auto kManifestLocations = std::to_array<std::string_view>({
    ".zarvo-plugin/plugin.json",
    ".quenda-plugin/plugin.json",
    ".codex-plugin/plugin.json",
    "plugin.json",
});

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where a body goes: a text or an open file, never more than `max` bytes.
struct BodySink {
  std::string text;
  int fd = -1;
  uint64_t max = 0;
  uint64_t written = 0;
  bool over = false;
  bool failed = false;

  void reset() {
    text.clear();
    written = 0;
    if (fd >= 0) {
      (void)::ftruncate(fd, 0);
      (void)::lseek(fd, 0, SEEK_SET);
    }
  }
};

// Takes one piece of the body; false once it would pass the cap or the
// file refuses it.
bool take_body(BodySink& sink, std::string_view bytes) {
  if (sink.written + bytes.size() > sink.max) {
    sink.over = true;
    return false;
  }
  if (sink.fd >= 0) {
    if (!write_all_to_fd(sink.fd, bytes)) {
      sink.failed = true;
      return false;
    }
  } else {
    sink.text.append(bytes);
  }
  sink.written += bytes.size();
  return true;
}

struct GetOutcome {
  long status = 0;
};

// One GET with redirects followed by hand: each hop https, or loopback http
// when the request began on loopback; the time limit covers every hop.
Result<GetOutcome> http_get(const MarketplaceClient& client, const std::string& url, BodySink& sink) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(client.time_limit_ms);
  const bool loopback = url.starts_with(kLoopbackPrefix);
  std::string current = url;
  for (int hop = 0;; ++hop) {
    int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return make_error("operation timed out after " + std::to_string(client.time_limit_ms) + " ms");
    sink.reset();
    HttpExchangeRequest request;
    // The marketplace's GitHub origins.
    request.address_source = HttpAddressSource::kConfiguredService;
    request.url = current;
    request.user_agent = client.user_agent;
    request.protocols = loopback ? "http,https" : "https";
    request.no_proxy = "127.0.0.1";
    request.connect_timeout_ms = static_cast<long>(left);
    request.timeout_ms = static_cast<long>(left);
    request.on_body = [&sink](std::string_view bytes) { return take_body(sink, bytes); };
    // The sink holds at most its own cap.
    request.sink_bounds_itself = true;
    HttpReply reply = send_http_in_process(request);
    if (sink.over) return GetOutcome{reply.status};
    if (!reply.ok()) return make_error(reply.failure_detail);
    long status = reply.status;
    const bool has_location = !reply.redirect_url.empty();
    if (status < 300 || status > 399 || !has_location) return GetOutcome{status};
    std::string next = reply.redirect_url;
    if (!next.starts_with("https://") && !(loopback && next.starts_with(kLoopbackPrefix)))
      return make_error("redirect to a non-https address refused: " + next);
    if (hop >= client.max_redirects)
      return make_error("too many redirects (more than " + std::to_string(client.max_redirects) + ")");
    current = std::move(next);
  }
}

bool under_origins(const PluginGithubOrigins& origins, std::string_view url) {
  for (const std::string* origin : {&origins.raw, &origins.web, &origins.api}) {
    if (url.starts_with(*origin + "/")) return true;
  }
  return false;
}

bool is_repo_segment(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
  });
}

int asset_rank(const std::string& name) {
  std::string lower = text_ascii_lower(name);
  if (lower.ends_with(".quendaplugin")) return 0;
  if (lower.ends_with(".vexplugin")) return 1;
  if (lower.ends_with(".zip")) return 2;
  return -1;
}

}  // namespace

bool is_plugin_marketplace_origin(std::string_view origin) {
  if (origin.starts_with(kLoopbackPrefix)) return all_digits(origin.substr(kLoopbackPrefix.size()));
  if (!origin.starts_with("https://")) return false;
  std::string_view host = origin.substr(8);
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    if (!all_digits(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

Result<PluginGithubOrigins> plugin_github_origins(const AppState& state) {
  PluginGithubOrigins origins;
  auto settings = read_app_settings(state);
  if (!settings) return origins;
  for (auto [key, slot] :
       {std::pair{"plugin_github_web_origin", &origins.web}, std::pair{"plugin_github_api_origin", &origins.api},
        std::pair{"plugin_github_raw_origin", &origins.raw}}) {
    auto value = json_non_empty_string(*settings, key);
    if (!value) continue;
    if (!is_plugin_marketplace_origin(*value)) return make_error("plugin marketplace origin must use https: " + *value);
    *slot = *value;
  }
  return origins;
}

MarketplaceClient build_marketplace_client(const PluginGithubOrigins& origins) {
  MarketplaceClient client;
  client.origins = origins;
  client.user_agent = "Quenda/PluginMarketplace (+" + origins.web + "/Tallix/Quenda-release)";
  return client;
}

Result<std::string> fetch_github_text(const MarketplaceClient& client, const std::string& url, uint64_t max_bytes) {
  if (!under_origins(client.origins, url)) return make_error("plugin marketplace request must use a GitHub HTTPS URL");
  BodySink sink;
  sink.max = max_bytes;
  auto got = http_get(client, url, sink);
  if (!got) return make_error("failed to request " + backquoted(url) + ": " + got.error());
  if (sink.over)
    return make_error("failed to read " + backquoted(url) + ": larger than " + std::to_string(max_bytes) + " bytes");
  long status = got->status;
  if (status < 200 || status > 299)
    return make_error("request " + backquoted(url) + " failed with HTTP " + std::to_string(status) + " " +
                      http_reason_phrase(status));
  if (!is_valid_utf8(sink.text))
    return make_error("failed to read " + backquoted(url) + ": stream did not contain valid UTF-8");
  return std::move(sink.text);
}

Result<std::string> normalize_github_repo(const PluginGithubOrigins& origins, std::string_view repo) {
  std::string_view text = trim_view(repo);
  std::string web = origins.web + "/";
  while (text.starts_with(web)) text.remove_prefix(web.size());
  while (text.ends_with('/')) text.remove_suffix(1);
  while (text.ends_with(".git")) text.remove_suffix(4);
  size_t slash = text.find('/');
  if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos)
    return make_error("plugin repo must use `owner/name`");
  for (std::string_view part : {text.substr(0, slash), text.substr(slash + 1)}) {
    if (!is_repo_segment(part)) return make_error("invalid GitHub repo segment " + backquoted(part));
  }
  return std::string(text);
}

Result<ResolvedRepoManifest> resolve_repo_manifest(const MarketplaceClient& client, const std::string& repo,
                                                   const std::string& fallback_name) {
  std::string latest_failure;
  for (std::string_view branch : {"main", "master"}) {
    for (std::string_view location : kManifestLocations) {
      std::string url = client.origins.raw + "/" + repo + "/" + std::string(branch) + "/" + std::string(location);
      auto text = fetch_github_text(client, url, kMaxPluginManifestDownloadBytes);
      if (!text) {
        latest_failure = text.error();
        continue;
      }
      auto manifest = parse_plugin_manifest_text(*text);
      if (!manifest)
        return make_error("failed to parse plugin manifest from " + backquoted(url) + ": " + manifest.error());
      if (is_blank(manifest->name)) manifest->name = fallback_name;
      ZARVO_TRY_STATUS(validate_plugin_manifest(fs::path("."), *manifest));
      return ResolvedRepoManifest{std::move(*manifest), url, std::string(branch)};
    }
  }
  if (latest_failure.empty()) return make_error("plugin repo does not contain a supported manifest");
  return make_error(latest_failure);
}

Result<std::optional<GitHubReleaseAsset>> find_release_asset(const MarketplaceClient& client, std::string_view repo,
                                                             const std::optional<std::string>& version) {
  ZARVO_TRY_ASSIGN(std::string name, normalize_github_repo(client.origins, repo));
  std::string base = client.origins.api + "/repos/" + name + "/releases/";
  std::vector<std::string> urls;
  if (version && !is_blank(*version)) {
    std::string tag = trim_text(*version);
    urls.push_back(base + "tags/" + tag);
    if (!tag.starts_with('v')) urls.push_back(base + "tags/v" + tag);
  }
  urls.push_back(base + "latest");
  std::optional<std::string> latest_failure;
  for (const std::string& url : urls) {
    auto text = fetch_github_text(client, url);
    if (!text) {
      latest_failure = text.error();
      continue;
    }
    auto release = read_json_text_as<GitHubReleaseResponse>(*text);
    if (!release) {
      latest_failure = "failed to parse `" + url + "`: " + release.error();
      continue;
    }
    std::vector<GitHubReleaseAsset> packages;
    for (auto& asset : release->assets)
      if (asset_rank(asset.name) >= 0) packages.push_back(std::move(asset));
    if (packages.empty()) continue;
    std::stable_sort(packages.begin(), packages.end(), [](const GitHubReleaseAsset& a, const GitHubReleaseAsset& b) {
      int ra = asset_rank(a.name), rb = asset_rank(b.name);
      return ra != rb ? ra < rb : a.name < b.name;
    });
    return std::optional<GitHubReleaseAsset>(std::move(packages.front()));
  }
  if (!latest_failure || latest_failure->find("HTTP 404") != std::string::npos)
    return std::optional<GitHubReleaseAsset>();
  return make_error(*latest_failure);
}

Status download_plugin_package(const MarketplaceClient& client, const std::string& url, const fs::path& file,
                               uint64_t max_bytes) {
  if (!url.starts_with(client.origins.web + "/"))
    return make_error("plugin package downloads must come from GitHub release assets");
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(errno_error_text(errno));
  BodySink sink;
  sink.fd = fd;
  sink.max = max_bytes;
  auto got = http_get(client, url, sink);
  ::close(fd);
  if (!got) return make_error("failed to download plugin package: " + got.error());
  if (sink.over)
    return make_error("failed to download plugin package: larger than " + std::to_string(max_bytes) + " bytes");
  if (sink.failed) return make_error("failed to read plugin package: could not write " + file.string());
  if (got->status >= 400)
    return make_error("failed to download plugin package: HTTP " + std::to_string(got->status) + " " +
                      http_reason_phrase(got->status));
  return ok_status();
}

}  // namespace zarvo
