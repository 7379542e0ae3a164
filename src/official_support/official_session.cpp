// Official session readers over the settings object.
#include "official_support/official_session.h"

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace {

constexpr const char* kOfficialClientUnavailable = "official service client not available";

}  // namespace

bool is_safe_credential_url(const std::string& url) {
  std::string lowered = text_ascii_lower(trim_text(url));
  if (starts_with(lowered, "https://")) return lowered.size() > 8;
  if (!starts_with(lowered, "http://")) return false;
  std::string origin = url_origin(lowered);
  for (const char* host : {"http://127.0.0.1", "http://localhost"}) {
    std::string h = host;
    if (origin == h || starts_with(origin, h + ":")) return true;
  }
  return false;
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

std::optional<Json> load_auth_session(const Json& settings) {
  if (auto session = parse_json_setting(settings, settings_key::kAuthSession); session && session->is_object()) {
    register_secrets_in(*session);
    return session;
  }
  if (auto sessions = parse_json_setting(settings, settings_key::kAuthSessions); sessions && sessions->is_object()) {
    auto it = sessions->find(resolve_official_realm(settings));
    if (it != sessions->end() && it->is_object()) {
      register_secrets_in(*it);
      return *it;
    }
  }
  return std::nullopt;
}

std::optional<std::string> official_session_api_key(const Json& settings) {
  auto session = load_auth_session(settings);
  if (!session) return std::nullopt;
  return json_non_empty_string(*session, "apiKey");
}

std::optional<std::string> official_session_access_token(const Json& settings) {
  auto session = load_auth_session(settings);
  if (!session) return std::nullopt;
  return first_payload_text(*session, {"accessToken", "access_token"});
}

bool read_official_access_token(const Json& settings) {
  auto session = parse_json_setting(settings, settings_key::kAuthSession);
  if (!session || !session->is_object()) return false;
  return first_payload_text(*session, {"accessToken", "access_token", "refreshToken", "refresh_token"}).has_value();
}

std::optional<std::string> resolve_official_api_key(const Json& settings) {
  if (auto key = official_session_api_key(settings)) return key;
  auto session = parse_json_setting(settings, settings_key::kAuthSession);
  if (!session || !session->is_object()) return std::nullopt;
  return first_payload_text(*session, {"apiKey", "api_key"});
}

bool is_official_source(const Json& source) {
  if (!source.is_object()) return false;
  return text_ascii_lower(json_str_camel_or_snake(source, "id")) == kOfficialSourceId ||
         text_ascii_lower(json_str_camel_or_snake(source, "presetId")) == kOfficialPresetId;
}

std::string resolve_official_realm(const Json& settings) {
  std::string realm = text_ascii_lower(json_text(settings, settings_key::kOfficialRealm));
  if (realm == "cn" || realm == "global") return realm;
  std::string base = json_text(settings, settings_key::kOfficialBaseUrl);
  if (!base.empty() && url_origin(base) == url_origin(kOfficialHostGlobal)) return "global";
  return "cn";
}

std::string resolve_official_base_url(const Json& settings) {
  std::string base = json_text(settings, settings_key::kOfficialBaseUrl);
  if (base.empty() || !is_safe_credential_url(base))
    base = resolve_official_realm(settings) == "global" ? kOfficialHostGlobal : kOfficialHostCn;
  base = trim_trailing_slashes(base);
  if (!ends_with(base, kOfficialApiPath)) base += kOfficialApiPath;
  return base;
}

Json settings_with_auth_state(const Json& settings) { return settings; }

Result<OfficialApiResponse> call_official_api_authorized(const Json& settings, const std::string& method,
                                                         const std::string& path, const Json* body) {
  return Error{kOfficialClientUnavailable};
}

Result<Json> fetch_official_default_models(const Json& settings) { return Error{kOfficialClientUnavailable}; }

Json fetch_official_models(const Json& settings) {
  auto cached = parse_json_setting(settings, settings_key::kOfficialModels);
  if (cached && cached->is_array()) return *cached;
  return Json::array();
}

Json unwrap_response_data(const Json& body) {
  if (body.is_object() && body.contains("data") &&
      (body.contains("success") || body.contains("code") || body.contains("message")))
    return body["data"];
  return body;
}

}  // namespace zarvo
