// The "voice:" channels. Cloning and speech become media jobs (or run at
// once with a JSON true "runtimeBypass"; "waitForCompletion" waits for the
// job); speech is first checked against the session's active media task.
// The voice library: listing, reading, deleting and binding voices, and a
// sample recorded in the window saved into the workspace.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> voice_clone_channel(AppState& state, const Json& payload);
Result<Json> voice_speech_channel(AppState& state, const Json& payload);
Result<Json> voice_get_channel(AppState& state, const Json& payload);
Result<Json> voice_list_channel(AppState& state, const Json& payload);
Result<Json> voice_delete_channel(AppState& state, const Json& payload);
Result<Json> voice_bind_asset_channel(AppState& state, const Json& payload);
Result<Json> voice_save_recording_channel(AppState& state, const Json& payload);

}  // namespace zarvo
