// The update check over libcurl.
#include "commands/system/update_check.h"

#include <sys/utsname.h>


#include "app_state/settings_keys.h"
#include "core/error_output.h"
#include "core/task_boundary.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "http_utils/http_exchange.h"
#include "http_utils/http_helpers.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr int64_t kThrottleSeconds = 21600;
constexpr long kUpdateTimeoutMs = 10000;
// An update notice is a few kilobytes; release notes included, far below this.
constexpr size_t kUpdateReplyMaxBytes = size_t{1} << 20;
constexpr const char* kUpdateLockBroken = "App update state lock is poisoned";

std::string strip_v(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == 'v' || text[i] == 'V')) ++i;
  return std::string(text.substr(i));
}

const char* reason_phrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    default: return nullptr;
  }
}

struct HttpAnswer {
  long status = 0;
  std::string body;
};

Result<HttpAnswer> get_update_answer(const UpdateCheckConfig& config, const std::string& current) {
  HttpExchangeRequest request;
  // The app's update feed.
  request.address_source = HttpAddressSource::kConfiguredService;
  request.url = trim_trailing_slashes(config.base_url) +
                "/api/updates/app?platform=" + url_query_escaped(update_platform()) +
                "&arch=" + url_query_escaped(update_arch()) + "&currentVersion=" + url_query_escaped(current);
  request.user_agent = "Zarvo/" + config.app_version;
  request.headers.push_back("Accept: application/json");
  request.connect_timeout_ms = kUpdateTimeoutMs;
  request.timeout_ms = kUpdateTimeoutMs;
  request.max_redirects = 5;
  request.redirect_protocols = "https";
  request.max_reply_bytes = kUpdateReplyMaxBytes;
  HttpReply reply = send_http_in_process(request);
  if (!reply.ok()) return Error{"error sending request for url (" + request.url + "): " + reply.failure_detail};
  return HttpAnswer{reply.status, std::move(reply.body)};
}

// The service's answer: every member optional; a member of the wrong type
// makes the whole answer unreadable. The nine values may come as an array.
struct UpdateResponse {
  std::optional<bool> ready, update_available;
  std::optional<std::string> version, tag, release_name, release_url, published_at, notes;
  bool has_asset = false;
  std::optional<std::string> asset_url;
};

Result<UpdateResponse> read_update_response(const std::string& body) {
  auto parsed = parse_json_value(body);
  if (!parsed) return Error{"error decoding response body: expected value"};
  static constexpr const char* kKeys[] = {"ready",      "updateAvailable", "version", "tag",  "releaseName",
                                          "releaseUrl", "publishedAt",     "notes",   "asset"};
  Json object = Json::object();
  if (parsed->is_array()) {
    if (parsed->size() > 9) return Error{"error decoding response body: invalid length, expected 9 elements"};
    for (size_t i = 0; i < parsed->size(); ++i) object[kKeys[i]] = (*parsed)[i];
  } else if (parsed->is_object()) {
    object = *parsed;
  } else {
    return Error{"error decoding response body: invalid type, expected struct ZarvoAppUpdateResponse"};
  }
  UpdateResponse out;
  auto wrong = [](const char* key) {
    return Error{std::string("error decoding response body: invalid type for `") + key + "`"};
  };
  for (const char* key : {"ready", "updateAvailable"}) {
    const Json& value = object.contains(key) ? object[key] : Json(nullptr);
    if (value.is_null()) continue;
    if (!value.is_boolean()) return wrong(key);
    (std::string_view(key) == "ready" ? out.ready : out.update_available) = value.get<bool>();
  }
  std::pair<const char*, std::optional<std::string>*> texts[] = {{"version", &out.version},
                                                                 {"tag", &out.tag},
                                                                 {"releaseName", &out.release_name},
                                                                 {"releaseUrl", &out.release_url},
                                                                 {"publishedAt", &out.published_at},
                                                                 {"notes", &out.notes}};
  for (auto& [key, target] : texts) {
    const Json& value = object.contains(key) ? object[key] : Json(nullptr);
    if (value.is_null()) continue;
    if (!value.is_string()) return wrong(key);
    *target = value.get<std::string>();
  }
  if (object.contains("asset") && !object["asset"].is_null()) {
    const Json& asset = object["asset"];
    if (!asset.is_object()) return wrong("asset");
    out.has_asset = true;
    if (asset.contains("url") && !asset["url"].is_null()) {
      if (!asset["url"].is_string()) return wrong("url");
      out.asset_url = asset["url"].get<std::string>();
    }
  }
  return out;
}

bool is_http_link(const std::string& text) {
  std::string lowered = text_ascii_lower(trim_text(text));
  return starts_with(lowered, "https://") || starts_with(lowered, "http://");
}

struct CheckResult {
  bool has_update = false;
  Json notice;
};

Result<CheckResult> run_check(const UpdateCheckConfig& config, const std::string& current) {
  ZARVO_TRY_ASSIGN(HttpAnswer answer, get_update_answer(config, current));
  ZARVO_TRY_ASSIGN(UpdateResponse response, read_update_response(answer.body));
  std::string download_page = download_page_url(config.base_url);
  std::string latest, link;
  bool ready = false, update_available = false;
  if (answer.status == 404) {
    latest = response.version ? strip_v(trim_text(*response.version)) : "";
    link = response.release_url.value_or(download_page);
  } else if (answer.status < 200 || answer.status > 299) {
    const char* phrase = reason_phrase(answer.status);
    return Error{"更新源请求失败：HTTP " + std::to_string(answer.status) + " " +
                 (phrase ? phrase : "<unknown status code>")};
  } else {
    std::optional<std::string> chosen = response.version ? response.version : response.tag;
    latest = chosen ? strip_v(trim_text(*chosen)) : "";
    if (latest.empty()) return Error{"更新源没有返回有效版本号"};
    std::optional<std::string> candidate = response.asset_url ? response.asset_url : response.release_url;
    link = candidate && is_http_link(*candidate) ? *candidate : download_page;
    ready = response.ready.value_or(false);
    update_available = response.update_available.value_or(false);
  }
  CheckResult out;
  if (ready) out.has_update = update_available || parse_app_version(current) < parse_app_version(latest);
  out.notice = Json{{"currentVersion", current},
                    {"latestVersion", latest},
                    {"htmlUrl", link.empty() ? download_page : link},
                    {"name", response.release_name.value_or("")},
                    {"publishedAt", response.published_at.value_or("")},
                    {"body", response.notes.value_or("")}};
  return out;
}

AppUpdateCell& process_update_cell() {
  static AppUpdateCell cell(kUpdateLockBroken);
  return cell;
}

}  // namespace

std::array<uint64_t, 4> parse_app_version(std::string_view text) {
  std::string rest = strip_v(text);
  rest = rest.substr(0, rest.find('-'));
  std::array<uint64_t, 4> parts{0, 0, 0, 0};
  size_t start = 0;
  for (size_t index = 0; index < 4; ++index) {
    size_t dot = rest.find('.', start);
    std::string piece = rest.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::string digits = !piece.empty() && piece[0] == '+' ? piece.substr(1) : piece;
    uint64_t value = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      if (c < '0' || c > '9' || value > (UINT64_MAX - static_cast<uint64_t>(c - '0')) / 10) {
        ok = false;
        break;
      }
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    parts[index] = ok ? value : 0;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::string update_platform() { return "linux"; }

std::string update_arch() {
  utsname names{};
  std::string machine = uname(&names) == 0 ? names.machine : "";
  if (machine == "x86_64" || machine == "amd64") return "x64";
  if (machine == "aarch64" || machine == "arm64") return "arm64";
  if (machine.empty()) return "unknown";
  return machine;
}

std::string update_base_url(const Json& settings) {
  std::string base = json_text(settings, settings_key::kAppUpdateBaseUrl);
  if (base.empty() || !is_safe_credential_url(base)) return kDefaultUpdateBaseUrl;
  return trim_trailing_slashes(base);
}

std::string download_page_url(const std::string& base_url) { return trim_trailing_slashes(base_url) + "/download"; }

Result<Json> check_app_update_with(AppUpdateCell& cell, const UpdateCheckConfig& config, bool force) {
  auto now = config.now();
  auto gate = cell.with([&](AppUpdateState& s) -> Json {
    if (s.in_flight)
      return Json{{"success", false},
                  {"hasUpdate", false},
                  {"inFlight", true},
                  {"message", "Update check already in flight"}};
    if (!force && s.last_check_started) {
      auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *s.last_check_started).count();
      if (elapsed < 0) elapsed = 0;
      if (elapsed < kThrottleSeconds)
        return Json{{"success", true},
                    {"hasUpdate", false},
                    {"throttled", true},
                    {"message", "Update check skipped due to interval throttling"}};
    }
    s.in_flight = true;
    s.last_check_started = now;
    return nullptr;
  });
  if (!gate.ok()) return Error{kUpdateLockBroken};
  if (!gate->is_null()) return *gate;

  std::string current = strip_v(config.app_version);
  auto checked = run_guarded([&] { return run_check(config, current); });
  Json answer;
  if (!checked.ok()) {
    write_error_line("[AppUpdate] check failed: " + checked.error());
    answer = Json{{"success", false}, {"hasUpdate", false}, {"message", checked.error()}};
  } else {
    if (checked->has_update) {
      std::string latest = checked->notice["latestVersion"].get<std::string>();
      auto announce = cell.with([&](AppUpdateState& s) {
        if (!force && s.last_announced_version == latest) return false;
        s.last_announced_version = latest;
        return true;
      });
      if (announce.ok() && *announce) emit_event("app:update-available", checked->notice);
    }
    answer = Json{{"success", true}, {"hasUpdate", checked->has_update}, {"notice", checked->notice}};
  }
  (void)cell.with([](AppUpdateState& s) { s.in_flight = false; });
  return answer;
}

Result<Json> check_app_update(AppState& state, bool force) {
  UpdateCheckConfig config;
  if (auto settings = read_app_settings(state); settings.ok()) config.base_url = update_base_url(*settings);
  return check_app_update_with(process_update_cell(), config, force);
}

}  // namespace zarvo
