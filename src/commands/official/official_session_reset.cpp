// Ending the official session in a settings copy, and recording a pending
// WeChat QR sign-in's latest poll.
#include "commands/official/official_session_reset.h"

#include <optional>
#include <string>
#include <vector>

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "http_utils/http_helpers.h"
#include "official_support/account_caches.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

std::string trimmed_text_or_empty(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  return member && member->is_string() ? trim_text(member->get_ref<const std::string&>()) : std::string();
}

void reset_official_record(Json& record, const std::string& base_url) {
  record["name"] = "Zarvo Official";
  record["presetId"] = kOfficialPresetId;
  record["baseURL"] = base_url;
  record["apiKey"] = "";
  record["models"] = Json::array();
  record["modelsMeta"] = Json::array();
  record["model"] = "";
  record["protocol"] = "openai";
}

struct FallbackSource {
  std::string id;
  std::string base_url;
  std::string api_key;
  std::string model;
};

}  // namespace

void update_official_source_credentials(Json& settings, std::string_view previous_key) {
  std::string base_url = resolve_official_base_url(settings);
  std::string official_endpoint = trim_trailing_slashes(trim_text(base_url));

  std::optional<Json> parsed = parse_json_setting(settings, settings_key::kAiSources);
  std::vector<Json> sources;
  if (parsed && parsed->is_array()) sources = parsed->get<std::vector<Json>>();
  bool list_changed = false;
  std::optional<FallbackSource> fallback;
  for (Json& source : sources) {
    std::string id = trimmed_text_or_empty(source, "id");
    if (id == kOfficialSourceId) {
      if (source.is_object()) {
        reset_official_record(source, base_url);
        list_changed = true;
      }
      continue;
    }
    if (!fallback)
      fallback = FallbackSource{id, trimmed_text_or_empty(source, "baseURL"), trimmed_text_or_empty(source, "apiKey"),
                                trimmed_text_or_empty(source, "model")};
  }

  std::string default_id = trimmed_text_or_empty(settings, settings_key::kDefaultAiSourceId);
  std::string endpoint = trim_trailing_slashes(trimmed_text_or_empty(settings, settings_key::kApiEndpoint));
  std::string key = trimmed_text_or_empty(settings, settings_key::kApiKey);
  std::string video_key = trimmed_text_or_empty(settings, settings_key::kVideoApiKey);
  std::string old_key = trim_text(previous_key);

  bool move_default = default_id == kOfficialSourceId;
  bool reset_flat =
      move_default || (!endpoint.empty() && endpoint == official_endpoint) || (!old_key.empty() && key == old_key);
  bool clear_video_key = !reset_flat && !old_key.empty() && video_key == old_key;

  if (!settings.is_object()) return;
  if (list_changed) put_json_list_text(settings, settings_key::kAiSources, sources);
  if (move_default) settings[settings_key::kDefaultAiSourceId] = fallback ? fallback->id : kOfficialSourceId;
  if (reset_flat) {
    settings[settings_key::kApiEndpoint] = fallback ? fallback->base_url : "";
    settings[settings_key::kApiKey] = fallback ? fallback->api_key : "";
    settings[settings_key::kModelName] = fallback ? fallback->model : "";
    settings[settings_key::kVideoApiKey] = "";
  } else if (clear_video_key) {
    settings[settings_key::kVideoApiKey] = "";
  }
}

void forget_cached_api_key_secrets(Json& settings) {
  std::optional<Json> cached = parse_json_setting(settings, settings_key::kAuthApiKeys);
  if (!cached || !cached->is_array()) return;
  std::vector<Json> records = cached->get<std::vector<Json>>();
  for (Json& record : records) {
    if (!record.is_object()) continue;
    record.erase("apiKey");
    record.erase("isCurrent");
  }
  put_json_list_text(settings, settings_key::kAuthApiKeys, records);
}

void clear_official_session_settings(Json& settings) {
  bool had_session = load_auth_session(settings).has_value();
  std::string previous_key = official_session_api_key(settings).value_or("");
  save_auth_session(settings, std::nullopt);
  // Without a session nothing of it sits in the model settings: moving them
  // to another source would only drop the user's own model and key, at every
  // signed-out start.
  if (had_session) update_official_source_credentials(settings, previous_key);
  // The cached keys outlive the session, but their full texts must not: the
  // next account's sign-in would take them over as its own.
  forget_cached_api_key_secrets(settings);
  if (!settings.is_object()) return;
  settings[settings_key::kAuthPoints] = "";
  settings[settings_key::kAuthCallRecords] = "[]";
  settings[settings_key::kAuthWechatLogin] = "";
  settings[settings_key::kOfficialModels] = "[]";
}

void store_wechat_login_state(Json& settings, std::string_view session_id, std::string_view status, const Json& raw) {
  Json state = read_wechat_login_state(settings).value_or(Json::object());
  if (state.is_object()) {
    int64_t now = now_millis();
    state["sessionId"] = std::string(session_id);
    state["status"] = std::string(status);
    state["updatedAt"] = now;
    state["raw"] = raw;
    if (status == "CONFIRMED") state["confirmedAt"] = now;
  }
  put_json_value_text(settings, settings_key::kAuthWechatLogin, state);
}

}  // namespace zarvo
