// Restoring the stored sign-in into the live settings.
#include "auth/auth_state_restore.h"

#include "app_state/credential_scrub.h"
#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "logging/redaction_registry.h"
#include "official_support/session_tokens.h"

namespace zarvo {

void put_session_setting(Json& settings, const std::optional<Json>& session) {
  if (!settings.is_object()) return;
  settings[settings_key::kAuthSession] = session ? json_compact_text(*session) : std::string();
}

void mirror_auth_cache_into_settings(Json& settings, const AuthCacheRecord& record) {
  if (record.session) put_session_setting(settings, record.session);
  if (!settings.is_object()) return;
  if (record.points) settings[settings_key::kAuthPoints] = json_compact_text(*record.points);
  if (!record.models.empty()) settings[settings_key::kOfficialModels] = json_compact_text(Json(record.models));
  if (!record.call_records.empty())
    settings[settings_key::kAuthCallRecords] = json_compact_text(Json(record.call_records));
}

Result<AuthCacheRecord> restore_auth_state_into_settings(AppState& state) {
  ZARVO_TRY_ASSIGN(AuthCacheRecord record, read_auth_cache_file(state.store_path));
  if (!record.session) {
    ZARVO_TRY_ASSIGN(record, with_store(state, [&](const AppStore& store) {
                       const Json& settings = store_settings(store);
                       AuthCacheRecord filled = record;
                       filled.session = read_stored_session_object(settings);
                       filled.points.reset();
                       if (auto points = json_non_empty_string(settings, settings_key::kAuthPoints))
                         filled.points = parse_json_value(*points);
                       filled.models = read_json_array_setting(settings, settings_key::kOfficialModels);
                       filled.call_records = read_json_array_setting(settings, settings_key::kAuthCallRecords);
                       return filled;
                     }));
  }
  if (record.session) register_secrets_in(*record.session);
  std::optional<std::string> refresh = record.session ? session_refresh_token(*record.session) : std::nullopt;
  std::optional<Json> normalized = normalize_session_object(record.session, refresh);
  auto mirrored = change_store(state, [&](AppStore& store) {
    Json& settings = store_settings(store);
    mirror_auth_cache_into_settings(settings, record);
    put_session_setting(settings, normalized);
    return true;
  });
  if (!mirrored.ok()) return std::move(mirrored).take_error();
  return record;
}

}  // namespace zarvo
