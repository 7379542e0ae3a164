// The logs channels of the commands layer: the upload consent (kept with the
// other settings writes), the logs folder opener and the feedback entry.
#include "commands/system/logs_channels.h"

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/system/desktop_services.h"
#include "commands/system/product_video_diagnostics.h"
#include "commands/system/settings_view.h"
#include "commands/system/update_check.h"
#include "diagnostics/logs_channels.h"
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

Result<Json> logs_open_dir(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::filesystem::path data_dir, app_data_dir(state));
  std::filesystem::path logs = data_dir / "logs";
  auto services = current_desktop_services();
  if (!services.open_target) return Error{"no opener for folders is available"};
  ZARVO_TRY_STATUS(services.open_target(logs.string()));
  return Json{{"success", true}, {"path", logs.string()}};
}

Result<Json> logs_create_feedback_report(AppState& state, const Json& payload) {
  FeedbackHostViews views;
  views.model_config_summary = model_config_summary;
  views.product_video_diagnostics = product_video_diagnostics;
  views.arch = update_arch();
  return logs_create_feedback_report_with(state, payload, views);
}

}  // namespace zarvo
