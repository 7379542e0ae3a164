// The upload consent, kept with the other settings writes.
#include "commands/system/logs_channels.h"

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "helpers/request_payload.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

struct LogsSetUploadConsentRequest {
  std::string consent = "none";
  bool auto_send_same_crash = false;
  static constexpr std::string_view record_name = "LogsSetUploadConsentRequest";
  static constexpr auto record_fields() {
    return std::tuple{field("consent", &LogsSetUploadConsentRequest::consent),
                      field("autoSendSameCrash", &LogsSetUploadConsentRequest::auto_send_same_crash)};
  }
};

}  // namespace

Result<Json> logs_set_upload_consent(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<LogsSetUploadConsentRequest>(payload);
  ZARVO_TRY_ASSIGN(Status changed, change_store(state, [&](AppStore& store) -> StoreChange<Status> {
                     Json& settings = store_settings(store);
                     if (!settings.is_object()) return {Error{"settings object unavailable"}, false};
                     settings[settings_key::kDiagnosticsUploadConsent] = request.consent;
                     settings[settings_key::kDiagnosticsAutoSendSameCrash] = request.auto_send_same_crash;
                     settings[settings_key::kDiagnosticsLastPromptedAt] = now_millis_text();
                     return {ok_status(), true};
                   }));
  ZARVO_TRY_STATUS(changed);
  return Json{{"success", true}};
}

}  // namespace zarvo
