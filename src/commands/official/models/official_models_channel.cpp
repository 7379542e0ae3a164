// "official:models:list": the cached official model list, fetched from the
// service only while the cache is empty; either way the list is written back
// and the built-in official source rebuilt before the copy is committed.
#include "commands/official/models/official_models_channel.h"

#include "ai_model_manager/official_ai_source.h"
#include "app_state/settings_keys.h"
#include "commands/official/official_refresh.h"
#include "commands/official/official_settings_update.h"
#include "official_support/account_caches.h"

namespace zarvo {

Result<Json> official_models_list(AppState& state, const Json&, std::optional<uint64_t> expected_generation) {
  ZARVO_TRY_ASSIGN(const Json as_read, read_app_settings(state));
  Json settings = as_read;
  std::vector<Json> models = read_cached_official_models(settings);
  // Without a sign-in or a reachable service this stays empty: an empty list
  // is an answer, not a failure.
  if (models.empty()) models = fetch_official_models_with_refresh(state, settings, expected_generation);
  put_json_list_text(settings, settings_key::kOfficialModels, models);
  // Rebuilt, never made the default: listing models changes no model choice.
  if (!models.empty()) build_official_ai_source(settings, models, false);
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-models-list", std::nullopt,
                                                  expected_generation));
  return Json{{"success", true}, {"models", std::move(models)}};
}

}  // namespace zarvo
