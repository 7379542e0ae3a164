// Marketplace records and the registry download.
#include "skills/skill_marketplace.h"

#include <curl/curl.h>

#include <utility>

#include "helpers/text_basics.h"
#include "http_utils/curl_easy.h"
#include "http_utils/http_reason_phrase.h"

namespace zarvo {

template struct Codec<QuendaSkillMarketplaceEntry>;
template struct Codec<QuendaSkillMarketplaceRequest>;
template struct Codec<QuendaSkillMarketInstallRequest>;

namespace {

constexpr const char* kUserAgent = "Quenda/SkillMarketplace (+https://github.com/Tallix/Quenda-release)";
constexpr long kMaxRedirects = 8;
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kRequestTimeoutSeconds = 30;

struct CappedBody {
  std::string text;
  bool over = false;
};

size_t append_capped(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<CappedBody*>(user);
  const size_t bytes = size * count;
  if (body->text.size() + bytes > kMaxRegistryBytes) {
    body->over = true;
    return 0;
  }
  body->text.append(data, bytes);
  return bytes;
}

}  // namespace

bool is_allowed_registry_url(std::string_view url) {
  for (std::string_view prefix : {"https://raw.githubusercontent.com/", "https://github.com/", "https://api.github.com/",
                                  "http://127.0.0.1:"})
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
  ZARVO_TRY_STATUS(curl_global_ready());
  ZARVO_TRY_ASSIGN(CurlEasy easy, CurlEasy::create("failed to create the registry request"));
  CURL* h = easy.handle();
  CappedBody body;
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // The first hop may be loopback http (tests); every redirect must be https.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, target.starts_with("http://") ? "http,https" : "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_capped);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(h);
  if (body.over)
    return Error{"failed to request `" + target + "`: registry is larger than " + std::to_string(kMaxRegistryBytes) +
                 " bytes"};
  if (code != CURLE_OK) return Error{"failed to request `" + target + "`: " + easy.failure_detail(code)};
  long status = easy.response_code();
  if (status < 200 || status > 299)
    return Error{"request `" + target + "` failed with HTTP " + std::to_string(status) + " " + http_reason_phrase(status)};
  auto entries = parse_skill_marketplace_registry(body.text);
  if (!entries.ok()) return Error{"failed to parse `" + target + "`: " + entries.error()};
  return SkillMarketplaceRegistry{target, std::move(entries).value()};
}

}  // namespace zarvo
