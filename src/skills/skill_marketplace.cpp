// Marketplace records and the registry download.
#include "skills/skill_marketplace.h"

#include <utility>

#include "helpers/text_basics.h"
#include "http_utils/http_exchange.h"
#include "http_utils/http_reason_phrase.h"

namespace zarvo {

template struct Codec<QuendaSkillMarketplaceEntry>;
template struct Codec<QuendaSkillMarketplaceRequest>;
template struct Codec<QuendaSkillMarketInstallRequest>;

namespace {

constexpr const char* kUserAgent = "Quenda/SkillMarketplace (+https://github.com/Tallix/Quenda-release)";
constexpr long kMaxRedirects = 8;
constexpr long kConnectTimeoutMs = 10000;
constexpr long kRequestTimeoutMs = 30000;

}  // namespace

bool is_allowed_registry_url(std::string_view url) {
  for (std::string_view prefix :
       {"https://raw.githubusercontent.com/", "https://github.com/", "https://api.github.com/", "http://127.0.0.1:"})
    if (url.starts_with(prefix)) return true;
  return false;
}

Result<std::vector<QuendaSkillMarketplaceEntry>> parse_skill_marketplace_registry(std::string_view text) {
  return read_json_text_as<std::vector<QuendaSkillMarketplaceEntry>>(text);
}

bool is_git_repository_source(std::string_view repo) {
  std::string_view text = trim_view(repo);
  for (std::string_view prefix : {"/", "./", "../", "~/", "file:"})
    if (text.starts_with(prefix)) return false;
  return !text.empty();
}

Result<SkillMarketplaceRegistry> fetch_skill_marketplace_registry(const std::optional<std::string>& url,
                                                                  const std::string& default_url) {
  std::string target = url ? trim_text(*url) : std::string();
  if (target.empty()) target = default_url;
  if (!is_allowed_registry_url(target)) return Error{"skill marketplace registry must be a GitHub HTTPS URL"};
  HttpExchangeRequest request;
  // GitHub's, the one host a registry address may name.
  request.address_source = HttpAddressSource::kConfiguredService;
  request.url = target;
  request.user_agent = kUserAgent;
  request.max_redirects = kMaxRedirects;
  // The first hop may be loopback http (tests); every redirect must be https.
  request.protocols = target.starts_with("http://") ? "http,https" : "https";
  request.redirect_protocols = "https";
  request.connect_timeout_ms = kConnectTimeoutMs;
  request.timeout_ms = kRequestTimeoutMs;
  request.max_reply_bytes = kMaxRegistryBytes;
  HttpReply reply = send_http_in_process(request);
  if (reply.failure == HttpFailure::kOverCap)
    return Error{"failed to request `" + target + "`: registry is larger than " + std::to_string(kMaxRegistryBytes) +
                 " bytes"};
  if (!reply.ok()) return Error{"failed to request `" + target + "`: " + reply.failure_detail};
  long status = reply.status;
  if (status < 200 || status > 299)
    return Error{"request `" + target + "` failed with HTTP " + std::to_string(status) + " " +
                 http_reason_phrase(status)};
  auto entries = parse_skill_marketplace_registry(reply.body);
  if (!entries.ok()) return Error{"failed to parse `" + target + "`: " + entries.error()};
  return SkillMarketplaceRegistry{target, std::move(entries).value()};
}

}  // namespace zarvo
