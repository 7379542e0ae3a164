// The guarded settings update of the official-account flows: the
// generation check, the model defaults, the commit under the store lock, the
// model configuration file, the auth runtime and the events.
#include "commands/official/official_settings_update.h"

#include <filesystem>
#include <string>

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/model_config_file.h"
#include "ai_model_manager/official_default_models.h"
#include "ai_model_manager/official_defaults.h"
#include "app_state/app_state.h"
#include "app_state/settings_keys.h"
#include "auth/auth_runtime.h"
#include "auth/auth_state_sync.h"
#include "commands/official/official_shared.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "logging/redaction_registry.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"
#include "official_support/official_model_fetch.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

namespace key = settings_key;

constexpr char kStaleUpdate[] = "auth generation changed; stale update dropped";

// Seeds the model defaults on first use and repairs them; answers whether
// "model-config.json" is to be written.
bool prepare_model_defaults(AppState& state, Json& prepared, std::string_view source) {
  // These requests are a best effort beside the update. A 401 here is their
  // answer: handed over, it would renew the sign-in and, when that fails,
  // give it up through another settings update, which asks again.
  ScopedNoOfficial401Handoff no_handoff;
  std::string details = "source=" + std::string(source) + " error=";
  bool write_config = false;
  std::error_code ec;
  bool config_exists = std::filesystem::exists(model_config_path(state.store_path), ec) && !ec;
  if (config_exists || json_non_empty_string(prepared, key::kAiModelDefaultsInitializedAt)) {
    write_config = true;
  } else if (auto defaults = fetch_official_default_models(prepared); !defaults.ok()) {
    log_official_auth_line(state, "default-models-fetch-failed", details + defaults.error());
  } else {
    write_config = seed_official_ai_defaults(prepared, *defaults, read_cached_official_models(prepared));
  }
  auto repaired = apply_official_default_models(prepared);
  if (!repaired.ok()) log_official_auth_line(state, "default-models-repair-failed", details + repaired.error());
  else if (*repaired) write_config = true;
  return write_config;
}

// The model keys the configuration pass derives from one another.
bool model_keys_differ(const Json& a, const Json& b) {
  for (const char* name : {key::kAiSources, key::kDefaultAiSourceId, key::kApiEndpoint, key::kApiKey, key::kModelName,
                           key::kModelNameWander, key::kModelNameChatroom, key::kModelNameKnowledge,
                           key::kModelNameTorvane, key::kAiModelRoutes}) {
    const Json* x = find_member(a, name);
    const Json* y = find_member(b, name);
    if (!((!x && !y) || (x && y && *x == *y))) return true;
  }
  return false;
}

}  // namespace

Result<Json> commit_official_settings(AppState& state, const Json& as_read, const Json& prepared,
                                      std::optional<uint64_t> expected_generation, const StoredSettingsEdit& edit) {
  return change_app_settings(state, [&](Json& stored, bool& changed) -> Result<Json> {
    // Checked again under the store lock: a sign-in or sign-out that moved
    // the generation while this update fetched its model defaults has
    // committed, or will commit, after this one, and must stay the last word.
    if (expected_generation) {
      ZARVO_TRY_ASSIGN(bool current, auth_generation_is_current(state, *expected_generation));
      if (!current) {
        changed = false;
        return Error{kStaleUpdate, ErrorKind::Busy};
      }
    }
    Json before = stored;
    sync_official_model_names(stored, prepared, &as_read);
    if (edit) edit(stored);
    // The pass puts the model keys in step after the merge changed them; a
    // merge of caches alone leaves the user's model settings as they are.
    if (model_keys_differ(before, stored)) normalize_model_settings(stored);
    // A refresh that brought nothing new leaves nothing to save.
    changed = stored != before;
    return stored;
  });
}

Status apply_official_settings_update(AppState& state, const Json& as_read, Json& settings, std::string_view source,
                                      const std::optional<Json>& extra, std::optional<uint64_t> expected_generation,
                                      const StoredSettingsEdit& edit) {
  auto dropped = [&] {
    log_official_auth_line(state, "stale-update-dropped",
                           "source=" + std::string(source) +
                               " expectedGeneration=" + std::to_string(*expected_generation));
    return Status(Error{kStaleUpdate, ErrorKind::Busy});
  };
  if (expected_generation) {
    ZARVO_TRY_ASSIGN(bool current, auth_generation_is_current(state, *expected_generation));
    if (!current) return dropped();
  }
  Json prepared = settings;
  bool write_config = prepare_model_defaults(state, prepared, source);
  auto committed = commit_official_settings(state, as_read, prepared, expected_generation, edit);
  if (failed_with(committed, ErrorKind::Busy)) return dropped();
  ZARVO_TRY_ASSIGN(Json merged, std::move(committed));
  // The keys the account lists, and the session's, are kept out of every
  // log line and outside reply from now on.
  register_secrets_in(merged);
  if (write_config) {
    if (auto saved = save_model_config_file(state.store_path, merged); !saved.ok())
      log_official_auth_line(state, "model-config-sync-failed",
                             "source=" + std::string(source) + " error=" + saved.error());
  }
  (void)sync_auth_runtime_from_settings(state, merged);
  emit_event("settings:updated", Json{{"updatedAt", now_millis_text()}, {"source", std::string(source)}});
  emit_session_updated(load_auth_session(merged));
  if (extra) emit_zarvo_auth_data_updated(*extra);
  return ok_status();
}

}  // namespace zarvo
