// Keeping a YouTube video in the knowledge base from the workspace data
// channel "youtube:save-note": the video is imported as a knowledge entry.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/youtube_save_payload_record.h"

namespace zarvo {

// {"success", "duplicate", "migrated" (the same as duplicate), "noteId"}.
Result<Json> save_youtube_note(AppState& state, const YoutubeSavePayload& payload);

}  // namespace zarvo
