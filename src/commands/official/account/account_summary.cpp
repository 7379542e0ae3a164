// "official:account:summary": the account as the service describes it, or as
// the cached account data describe it when the service cannot be asked.
#include <vector>

#include "commands/official/account/account_channels.h"
#include "commands/official/official_refresh.h"
#include "commands/official/official_settings_update.h"
#include "official_support/account_caches.h"

namespace zarvo {

Result<Json> official_account_summary(AppState& state, const Json&, std::optional<uint64_t> generation) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  std::vector<Json> models = read_cached_official_models(as_read);
  Json settings = as_read;
  // Either profile path may be what the service offers; a failure of both is
  // no error for the user: the local summary stands in.
  std::optional<Json> profile;
  for (const char* path : {"/account", "/me"}) {
    auto reply = official_request_with_refresh(state, settings, "GET", path, std::nullopt, true, generation);
    if (reply.ok()) {
      profile = std::move(reply).value();
      break;
    }
  }
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, "official-account-summary", std::nullopt, generation));
  return Json{{"success", true}, {"summary", profile ? *profile : build_official_account_summary(settings, models)}};
}

}  // namespace zarvo
