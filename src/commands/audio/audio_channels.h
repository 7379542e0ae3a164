// The "audio:" channels: a voice clip recorded from the default microphone
// and answered as a Base64 WAV file, and what the front end asks of the
// microphone.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> audio_start_recording(AppState& state, const Json& payload);
Result<Json> audio_stop_recording(AppState& state, const Json& payload);
Result<Json> audio_cancel_recording(AppState& state, const Json& payload);
Result<Json> audio_get_capture_capability(AppState& state, const Json& payload);
Result<Json> audio_open_microphone_settings(AppState& state, const Json& payload);

}  // namespace zarvo
