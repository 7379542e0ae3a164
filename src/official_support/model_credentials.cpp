// The official source's identity and credentials as the model routes see them.
#include "official_support/model_credentials.h"

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

std::optional<Json> stored_session_object(const Json& settings) {
  auto session = parse_json_setting(settings, settings_key::kAuthSession);
  if (!session || !session->is_object()) return std::nullopt;
  return session;
}

}  // namespace

bool is_official_source(const Json& source) {
  if (!source.is_object()) return false;
  return text_ascii_lower(json_str_camel_or_snake(source, "id")) == kOfficialSourceId ||
         text_ascii_lower(json_str_camel_or_snake(source, "presetId")) == kOfficialPresetId;
}

std::optional<std::string> resolve_official_api_key(const Json& settings) {
  if (auto key = official_session_api_key(settings)) return trim_text(*key);
  auto session = stored_session_object(settings);
  if (!session) return std::nullopt;
  return first_payload_text(*session, {"apiKey", "api_key"});
}

bool read_official_access_token(const Json& settings) {
  auto session = stored_session_object(settings);
  if (!session) return false;
  return first_payload_text(*session, {"accessToken", "access_token", "refreshToken", "refresh_token"}).has_value();
}

Json read_source_api_key(const Json& source) {
  if (!source.is_object()) return source;
  Json copy = source;
  copy.erase("apiKey");
  copy.erase("api_key");
  copy.erase("key");
  auto id = json_non_empty_string(source, "id");
  if (id && !copy.contains("credentialRef")) copy["credentialRef"] = "settings:" + *id;
  return copy;
}

}  // namespace zarvo
