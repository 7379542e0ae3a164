// Store steps on the knowledge notes that the library channels and the
// knowledge ingest share: the notes still waiting for a transcript, and
// removing a note that lives only in the store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// One stored note that has a folder, no transcript and a video source.
struct TranscriptionCandidate {
  std::string note_id;
  std::string title;
  std::string source;
  std::string folder_path;
  std::optional<std::string> transcription_status;
};

// Every stored note with a folder, a blank or absent transcript and a
// non-blank source (its video when present, else its videoUrl), in store order.
Result<std::vector<TranscriptionCandidate>> list_pending_transcription_candidates(const AppState& state);

// Removes every stored note with this id: {"success": true, "legacyFallback":
// true}, or {"success": false, "error": "笔记不存在"} when none was there.
Result<Json> remove_knowledge_note_record(AppState& state, const std::string& note_id);

}  // namespace zarvo
