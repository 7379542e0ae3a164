// The upload consent, kept with the other settings writes.
#include "commands/system/logs_channels.h"

#include "app_state/store_access.h"
#include "commands/system/payload_read.h"
#include "helpers/time_ids.h"

namespace zarvo {

Result<Json> logs_set_upload_consent(AppState& state, const Json& payload) {
  std::string consent = payload_text(payload, "consent").value_or("none");
  bool auto_send = payload_bool(payload, "autoSendSameCrash").value_or(false);
  ZARVO_TRY_ASSIGN(Status changed, change_store(state, [&](AppStore& store) -> StoreChange<Status> {
                     if (!store.settings.is_object()) return {Error{"settings object unavailable"}, false};
                     store.settings["diagnostics_upload_consent"] = consent;
                     store.settings["diagnostics_auto_send_same_crash"] = auto_send;
                     store.settings["diagnostics_last_prompted_at"] = now_millis_text();
                     return {ok_status(), true};
                   }));
  ZARVO_TRY_STATUS(changed);
  return Json{{"success", true}};
}

}  // namespace zarvo
