// The "voice:" channels. Cloning and speech become media jobs (or run at
// once with a JSON true "runtimeBypass"; "waitForCompletion" waits for the
// job); speech is first checked against the session's active media task.
// The voice library itself (listing, reading, deleting, binding voices) is
// not part of this build yet and answers so.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kVoiceLibraryNotAvailable = "voice library not available";

Result<Json> voice_clone_channel(AppState& state, const Json& payload);
Result<Json> voice_speech_channel(AppState& state, const Json& payload);
Result<Json> voice_library_channel(AppState& state, const Json& payload);

}  // namespace zarvo
