// The "audio:" channel bodies; none reads its payload.
#include "commands/audio/audio_channels.h"

#include "media/microphone_capture.h"

namespace zarvo {

Result<Json> audio_start_recording(AppState&, const Json&) { return start_microphone_recording(); }
Result<Json> audio_stop_recording(AppState&, const Json&) { return finish_microphone_recording(false); }
Result<Json> audio_cancel_recording(AppState&, const Json&) { return finish_microphone_recording(true); }
Result<Json> audio_get_capture_capability(AppState&, const Json&) { return microphone_capture_capability(); }
Result<Json> audio_open_microphone_settings(AppState&, const Json&) {
  return Json{{"success", false}, {"error", "当前平台暂不支持直接打开麦克风隐私设置"}};
}

}  // namespace zarvo
