// The media edit and transcription actions the agent runs on a local file
// (edits applied with ffmpeg; audio extracted, transcribed and written as a
// transcript and subtitles). Neither is part of this build yet: both answer
// plainly that they are not available, so no caller reports an edit or a
// transcript that was never made.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

inline constexpr const char* kMediaEditNotAvailable = "media edit not available";
inline constexpr const char* kMediaTranscribeNotAvailable = "media transcription not available";

Result<Json> run_media_edit(AppState& state, const std::optional<std::string>& session_id, const Json& payload);
Result<Json> run_media_transcribe(AppState& state, const std::optional<std::string>& session_id, const Json& payload);

}  // namespace zarvo
