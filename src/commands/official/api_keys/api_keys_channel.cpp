// The API-key channels. Each works on a copy of the settings and commits it
// through the official settings update, guarded by the auth generation read
// when the call came in.
#include "commands/official/api_keys/api_keys_channel.h"

#include "ai_model_manager/official_ai_source.h"
#include "app_state/settings_keys.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"
#include "official_support/official_model_fetch.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr const char* kMissingApiKey = "缺少 API Key";
constexpr const char* kUnknownApiKey = "当前设备没有该 API Key 明文，无法切换为当前使用 Key。请新建一个 API Key。";

Json refusal(const char* error) { return Json{{"success", false}, {"error", error}}; }

// A creation reply that names no key still gives the user a record to see.
Json default_key_record() {
  return Json{{"id", ""},          {"name", kDefaultApiKeyName},      {"key_prefix", ""},       {"key_last4", ""},
              {"is_active", true}, {"created_at", now_millis_text()}, {"last_used_at", nullptr}};
}

// The official model list (the cache when the service cannot be asked) goes
// into the copy; answered for the source rebuild.
std::vector<Json> refresh_model_cache(Json& settings) {
  std::vector<Json> models = fetch_official_models(settings);
  put_json_list_text(settings, settings_key::kOfficialModels, models);
  return models;
}

void rebuild_official_source(Json& settings, const std::vector<Json>& models) {
  if (!models.empty()) build_official_ai_source(settings, models, false);
}

bool api_key_text_is(const Json& entry, const std::string& key) {
  const Json* value = find_member(entry, "apiKey");
  return value && json_self_text(*value) == key;
}

}  // namespace

Result<Json> official_api_keys_list(AppState& state, const Json&, std::optional<uint64_t> expected_generation) {
  ZARVO_TRY_ASSIGN(const Json as_read, read_app_settings(state));
  Json settings = as_read;
  ZARVO_TRY_ASSIGN(std::vector<Json> keys, fetch_official_api_keys(settings));
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-api-key-list", std::nullopt,
                                                  expected_generation));
  return Json{{"success", true}, {"keys", std::move(keys)}};
}

Result<Json> official_api_keys_create(AppState& state, const Json& payload,
                                      std::optional<uint64_t> expected_generation) {
  std::string name = json_text_member(payload, "name").value_or(kDefaultApiKeyName);
  ZARVO_TRY_ASSIGN(const Json as_read, read_app_settings(state));
  Json settings = as_read;
  ZARVO_TRY_ASSIGN(OfficialApiReply reply,
                   call_official_api_authorized(settings, "POST", "/users/me/api-keys", Json{{"name", name}}));
  if (reply.status < 200 || reply.status > 299) return Error{official_error_message(reply.body)};

  Json record = normalize_api_key_record(reply.body).value_or(default_key_record());
  std::optional<std::string> full_key = api_key_from_reply(reply.body);
  record["apiKey"] = full_key.value_or("");
  record["isCurrent"] = true;
  parse_official_api_keys(settings, record);
  if (std::optional<Json> session = load_auth_session(settings); session && full_key) {
    set_session_api_key(*session, *full_key);
    save_auth_session(settings, *session);
  }
  std::vector<Json> models = refresh_model_cache(settings);
  sync_official_source_settings(settings);
  rebuild_official_source(settings, models);
  // The key joins the stored list under the store lock, so keys made
  // together are all kept; the copy's list goes back to what was read.
  if (const Json* read_keys = find_member(as_read, settings_key::kAuthApiKeys))
    settings[settings_key::kAuthApiKeys] = *read_keys;
  else settings.erase(settings_key::kAuthApiKeys);
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-api-key-create", std::nullopt,
                                                  expected_generation,
                                                  [&](Json& stored) { parse_official_api_keys(stored, record); }));
  // The only answer that ever carries the key's full text.
  return Json{{"success", true}, {"data", std::move(record)}};
}

Result<Json> official_api_keys_set_current(AppState& state, const Json& payload,
                                           std::optional<uint64_t> expected_generation) {
  std::optional<std::string> key = json_text_member(payload, "apiKey");
  if (!key) return refusal(kMissingApiKey);
  ZARVO_TRY_ASSIGN(const Json as_read, read_app_settings(state));
  Json settings = as_read;

  std::vector<Json> cache = read_json_list_setting(settings, settings_key::kAuthApiKeys);
  bool known = false;
  for (const Json& entry : cache) known = known || api_key_text_is(entry, *key);
  if (!known) return refusal(kUnknownApiKey);
  for (Json& entry : cache)
    if (entry.is_object()) entry["isCurrent"] = api_key_text_is(entry, *key);
  put_json_list_text(settings, settings_key::kAuthApiKeys, cache);

  std::optional<Json> session = load_auth_session(settings);
  if (session) set_session_api_key(*session, *key);
  std::vector<Json> models = refresh_model_cache(settings);
  if (session) {
    save_auth_session(settings, *session);
    sync_official_source_settings(settings);
    rebuild_official_source(settings, models);
  }
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-api-key-set-current",
                                                  std::nullopt, expected_generation));
  Json answer{{"success", true}, {"session", session.value_or(Json(nullptr))}, {"routeSynced", session.has_value()}};
  emit_session_updated(session);
  (void)start_official_refresh_task(state);
  return answer;
}

}  // namespace zarvo
