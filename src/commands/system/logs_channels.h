// The logs channels that need more than the logging module: the user's
// consent to upload diagnostics (a settings change), opening the logs folder
// (the desktop's opener) and the feedback report's entry, which hands the
// logging body the settings and product video views. The other logs and
// debug bodies live in diagnostics/logs_channels.h.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> logs_set_upload_consent(AppState& state, const Json& payload);
Result<Json> logs_open_dir(AppState& state, const Json& payload);  // also "debug:open-log-dir"
Result<Json> logs_create_feedback_report(AppState& state, const Json& payload);

}  // namespace zarvo
