// Realm words, the realm and API root in force, and the credential address rule.
#include "official_support/official_realm.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "http_utils/http_helpers.h"
#include "http_utils/web_url.h"

namespace zarvo {

namespace {

constexpr std::string_view kCnWords[] = {"cn", "china", "zh-cn", "mainland", "大陆", "中国大陆"};
constexpr std::string_view kGlobalWords[] = {"intl", "global", "non-cn", "overseas", "international", "海外", "国际"};

std::string cut_known_suffix(std::string_view path) {
  std::string lowered = text_ascii_lower(path);
  for (std::string_view suffix : kOfficialApiSuffixes) {
    if (ends_with(lowered, suffix)) return trim_trailing_slashes(path.substr(0, path.size() - suffix.size()));
  }
  return std::string(path);
}

// An address already in the form the URL parser writes back, read without
// it: the service's address is read at every start, and the parser is
// libcurl's, which would be opened (with the libraries behind it) for that
// alone. "http" or "https"; a host of lower-case labels whose last begins
// with a letter, or four decimal numbers; a port that is not the scheme's
// own, without leading zeros; a path of plain characters without dot
// segments or empty ones; no user part, query or fragment. Anything else is
// for the parser.
struct PlainUrl {
  std::string_view scheme, host, port, path;
};

bool plain_host(std::string_view host) {
  if (host.empty()) return false;
  bool numbers = true;
  int labels = 0;
  std::string_view last;
  for (size_t start = 0; start <= host.size();) {
    size_t end = std::min(host.find('.', start), host.size());
    std::string_view label = host.substr(start, end - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    const bool number = std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number && (label.size() > 3 || (label.size() > 1 && label[0] == '0') || std::stoi(std::string(label)) > 255))
      numbers = false;
    numbers = numbers && number;
    last = label;
    ++labels;
    start = end + 1;
  }
  if (numbers) return labels == 4;
  return last.front() >= 'a' && last.front() <= 'z';
}

std::optional<PlainUrl> plain_url(std::string_view text) {
  PlainUrl url;
  if (text.starts_with("https://")) url.scheme = "https";
  else if (text.starts_with("http://")) url.scheme = "http";
  else return std::nullopt;
  std::string_view rest = text.substr(url.scheme.size() + 3);
  const size_t path_at = std::min(rest.find('/'), rest.size());
  std::string_view authority = rest.substr(0, path_at);
  url.path = rest.substr(path_at);
  const size_t colon = authority.find(':');
  url.host = authority.substr(0, colon);
  if (!plain_host(url.host)) return std::nullopt;
  if (colon != std::string_view::npos) {
    url.port = authority.substr(colon + 1);
    if (url.port.empty() || url.port.size() > 5 || url.port[0] == '0') return std::nullopt;
    for (char c : url.port)
      if (c < '0' || c > '9') return std::nullopt;
    const int port = std::stoi(std::string(url.port));
    if (port > 65535 || port == (url.scheme == "https" ? 443 : 80)) return std::nullopt;
  }
  for (char c : url.path)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
          c == '_' || c == '~' || c == '.'))
      return std::nullopt;
  // Segments the parser would drop or fold; the last may be empty.
  for (size_t start = 1; start <= url.path.size();) {
    size_t end = std::min(url.path.find('/', start), url.path.size());
    std::string_view segment = url.path.substr(start, end - start);
    if (segment == "." || segment == ".." || (segment.empty() && end < url.path.size())) return std::nullopt;
    start = end + 1;
  }
  return url;
}

// The base of an absolute URL: path without a known suffix, no query, no
// fragment, no default port. None when the text is not an absolute URL.
std::optional<std::string> url_base_without_suffix(const std::string& text) {
  if (auto plain = plain_url(text)) {
    std::string path = cut_known_suffix(trim_trailing_slashes(plain->path));
    if (path.empty()) path = "/";
    std::string whole = std::string(plain->scheme) + "://" + std::string(plain->host);
    if (!plain->port.empty()) whole += ":" + std::string(plain->port);
    return trim_trailing_slashes(whole + path);
  }
  auto parsed = WebUrl::parse(text);
  if (!parsed.ok()) return std::nullopt;
  CURLU* url = parsed->handle();
  char* raw_path = nullptr;
  std::string path;
  if (curl_url_get(url, CURLUPART_PATH, &raw_path, 0) == CURLUE_OK && raw_path) {
    path = raw_path;
    curl_free(raw_path);
  }
  path = cut_known_suffix(trim_trailing_slashes(path));
  if (path.empty()) path = "/";
  if (curl_url_set(url, CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Host names compare without case; the written form is lower case.
  char* host = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
    std::string lowered = text_ascii_lower(host);
    curl_free(host);
    curl_url_set(url, CURLUPART_HOST, lowered.c_str(), 0);
  }
  curl_url_set(url, CURLUPART_QUERY, nullptr, 0);
  curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
  char* whole = nullptr;
  if (curl_url_get(url, CURLUPART_URL, &whole, CURLU_NO_DEFAULT_PORT) != CURLUE_OK || !whole) return std::nullopt;
  std::string out = whole;
  curl_free(whole);
  return trim_trailing_slashes(trim_text(out));
}

}  // namespace

OfficialRealm parse_official_realm(std::string_view text) {
  std::string word = unicode_lower(trim_view(text));
  for (std::string_view w : kCnWords)
    if (word == w) return "cn";
  for (std::string_view w : kGlobalWords)
    if (word == w) return "global";
  return "";
}

std::string official_realm_label(std::string_view realm) { return realm == "global" ? "海外账号" : "中国大陆账号"; }

OfficialRealm resolve_official_realm(const Json& settings) {
  if (auto setting = json_non_empty_string(settings, settings_key::kOfficialRealm)) {
    if (OfficialRealm realm = parse_official_realm(*setting); !realm.empty()) return realm;
  }
  if (auto base = json_non_empty_string(settings, settings_key::kOfficialBaseUrl)) {
    if (unicode_lower(*base).find(kOfficialGlobalDomain) != std::string::npos) return "global";
  }
  return "cn";
}

std::string official_api_root_for(std::string_view base_url) {
  return trim_trailing_slashes(trim_view(base_url)) + kOfficialApiPath;
}

std::string resolve_official_base_url(const Json& settings) {
  std::string candidate;
  if (auto setting = json_non_empty_string(settings, settings_key::kOfficialBaseUrl)) candidate = *setting;
  else
    candidate =
        official_api_root_for(resolve_official_realm(settings) == "global" ? kOfficialHostGlobal : kOfficialHostCn);
  candidate = trim_trailing_slashes(trim_text(candidate));
  if (candidate.empty()) return official_api_root_for(kOfficialHostCn);
  if (auto base = url_base_without_suffix(candidate)) return official_api_root_for(*base);
  return official_api_root_for(trim_trailing_slashes(trim_text(cut_known_suffix(candidate))));
}

Result<std::string> official_api_root(const Json& settings) {
  std::string root = resolve_official_base_url(settings);
  if (!is_safe_credential_url(root)) return Error{kOfficialUnsafeRootText};
  return root;
}

Json official_realm_options(std::string_view current_realm) {
  bool global = parse_official_realm(current_realm) == "global";
  Json options = Json::array();
  for (const char* realm : {"cn", "global"}) {
    bool is_global = std::string_view(realm) == "global";
    options.push_back(Json{{"id", realm},
                           {"label", official_realm_label(realm)},
                           {"baseUrl", official_api_root_for(is_global ? kOfficialHostGlobal : kOfficialHostCn)},
                           {"active", is_global == global}});
  }
  return options;
}

bool is_safe_credential_url(const std::string& url) {
  const std::string text = trim_text(url);
  if (auto plain = plain_url(text)) return plain->scheme == "https" || plain->host == "127.0.0.1";
  auto parsed = WebUrl::parse(text);
  if (!parsed.ok()) return false;
  std::string scheme = parsed->scheme();
  std::string host = parsed->host();
  if (host.empty()) return false;
  if (scheme == "https") return true;
  // Plain http only to this machine's loopback address, where local test and
  // development services run; a LAN or "localhost" (which a hosts file may
  // point anywhere) address could be read on the way.
  return scheme == "http" && host == "127.0.0.1";
}

std::string url_origin(const std::string& url) {
  std::string text = text_ascii_lower(trim_text(url));
  size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos) return {};
  size_t host_end = text.find_first_of("/?#", scheme_end + 3);
  std::string origin = text.substr(0, host_end);
  // Credentials in the authority never count as part of the host.
  size_t at = origin.rfind('@');
  if (at != std::string::npos && at > scheme_end) origin = origin.substr(0, scheme_end + 3) + origin.substr(at + 1);
  return origin;
}

bool is_official_request_url(const Json& settings, const std::string& url) {
  std::string root = trim_trailing_slashes(resolve_official_base_url(settings));
  std::string target = trim_trailing_slashes(url);
  if (root.empty() || !starts_with(target, root)) return false;
  // "https://host/zarvo/v10" does not lie under "https://host/zarvo/v1".
  return target.size() == root.size() || target[root.size()] == '/' || target[root.size()] == '?';
}

}  // namespace zarvo
