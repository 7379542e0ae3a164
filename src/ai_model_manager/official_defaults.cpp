// The official default models and the repair of routes without a model.
#include "ai_model_manager/official_defaults.h"

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/model_config_file.h"
#include "ai_model_manager/official_default_models.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "events/event_sink.h"
#include "helpers/time_ids.h"
#include "official_support/official_model_fetch.h"
#include "official_support/official_session.h"

namespace zarvo {

Result<bool> apply_official_default_models(Json& settings) {
  if (!official_route_defaults_missing(settings) || !official_session_api_key(settings)) return false;
  auto defaults = fetch_official_default_models(settings);
  if (!defaults.ok()) return Error{"获取官方默认模型失败：" + defaults.error()};
  return merge_official_default_models(settings, *defaults, fetch_official_models(settings));
}

Result<bool> refresh_official_default_models(AppState& state, const std::string& source, bool emit) {
  ZARVO_TRY_ASSIGN(const Json as_read, read_app_settings(state));
  Json settings = as_read;
  ZARVO_TRY_ASSIGN(bool changed, apply_official_default_models(settings));
  if (!changed) return false;
  // The requests take a while: only the keys the repair changed are taken
  // over, so a setting changed meanwhile is not put back to the old copy.
  ZARVO_TRY_ASSIGN(auto copy, change_store(state, [&](AppStore& store) {
                     Json& stored = store_settings(store);
                     for (const auto& [key, value] : settings.items())
                       if (!as_read.contains(key) || as_read[key] != value) stored[key] = value;
                     normalize_model_settings(stored);
                     return StoreChange<std::shared_ptr<const AppStore>>{snapshot_app_store(store), true};
                   }));
  // Saved by the store's writer, never as a whole file beside it: that would
  // drop what the writer had put in the journal after the copy was taken.
  ZARVO_TRY_STATUS(wait_for_store_saved(state, kTypedChangeSaveLimit));
  ZARVO_TRY_STATUS(save_model_config_file(state.store_path, store_settings(*copy)));
  if (emit) emit_event("settings:updated", Json{{"source", source}, {"updatedAt", now_millis_text()}});
  return true;
}

}  // namespace zarvo
