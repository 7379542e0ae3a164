// The one logs channel the logging module does not own: the user's consent to
// upload diagnostics, which is a settings change. The other logs and debug
// bodies live in logging/logs_channels.h.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> logs_set_upload_consent(AppState& state, const Json& payload);

}  // namespace zarvo
