// Keeping a YouTube video in the knowledge base as a note. The knowledge
// ingest is not part of this build yet: every save answers that it is not
// available, and nothing is stored.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/youtube_save_payload_record.h"

namespace zarvo {

// {"success", "duplicate", "migrated", "noteId"} once the ingest exists; for
// now always "knowledge ingest not available".
Result<Json> save_youtube_note(AppState& state, const YoutubeSavePayload& payload);

}  // namespace zarvo
