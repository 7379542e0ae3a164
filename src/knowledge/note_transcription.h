// Transcribing a note's video: one background task per note (up to three
// attempts), the synchronous "knowledge:transcribe", and resuming the
// transcriptions an earlier run left unfinished.
#pragma once

#include <filesystem>
#include <string>

#include "app_state/app_state.h"
#include "knowledge/knowledge_event_context.h"

namespace zarvo {

// Starts the note's background transcription unless one is running for it.
void start_background_transcription(const KnowledgeEventContext& events, AppState& state, const std::string& note_id,
                                    const std::string& title, const std::string& source,
                                    const std::filesystem::path& note_dir);

}  // namespace zarvo
