// Transcribing a note's video: one background task per note (up to three
// attempts, progress kept in the note's meta.json), the synchronous
// "knowledge:transcribe", storing a transcript on a note, and resuming the
// transcriptions an earlier run left unfinished.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "records/knowledge_records.h"

namespace zarvo {

inline constexpr int kNoteTranscriptionMaxAttempts = 3;

// The waits of a background run (after attempts 1 and 2) and of the
// transcription client's own retries. Tests shorten them.
struct NoteTranscriptionTiming {
  std::chrono::milliseconds after_first_attempt{5000};
  std::chrono::milliseconds after_second_attempt{20000};
  std::chrono::milliseconds client_first_pause{1000};
  std::chrono::milliseconds client_second_pause{3000};
};
void set_note_transcription_timing(const NoteTranscriptionTiming& timing);

// The bounds of a remote media source's download.
inline constexpr uint64_t kNoteMediaDownloadMaxBytes = uint64_t{1} << 30;
inline constexpr std::chrono::minutes kNoteMediaDownloadTimeLimit{10};


// Starts the note's background transcription unless one is running for it;
// its states and transcript are written beneath the knowledge folder held
// now (a folder not inside it, or a link in its place, is logged and left).
void start_background_transcription(const KnowledgeEventContext& events, AppState& state, const std::string& note_id,
                                    const std::string& title, const std::string& source,
                                    const std::filesystem::path& note_dir);
// Whether a background transcription of the note is running.
bool note_transcription_active(const std::string& note_id);

// The media fetched (a local audio or video file used as it is; a remote one
// downloaded into the data folder's "tmp") and transcribed.
Result<std::string> transcribe_media_source(AppState& state, const std::string& note_id, const std::string& source);

// Stores the transcript on the note and announces it: {"success": true,
// "transcript"} (with "legacyFallback" for a note without a folder), or
// {"success": false, "error": "笔记不存在"}. The transcript and meta.json are
// written beneath the held knowledge folder; a link in place of the note's
// folder or of either file is refused with the reason.
Result<Json> transcribe_knowledge_note(const KnowledgeEventContext* events, AppState& state, const std::string& note_id,
                                       const std::string& transcript);

// Restarts the interrupted background transcriptions: {"success": true, "scheduled": n}.
Result<Json> resume_pending_transcriptions(const KnowledgeEventContext& events, AppState& state,
                                           const std::string& reason);

// "knowledge:transcribe" for one note id: looked up, transcribed now, stored.
Result<Json> transcribe_note_now(const KnowledgeEventContext& events, AppState& state, const std::string& note_id);

// The note's background-run state written into the meta.json of its folder
// `note` beneath the held knowledge folder; the folder is never created again
// when it is gone, and a link in place of it or of its meta.json is refused
// with the reason.
Status write_transcription_attempt_state(const HeldFolder& knowledge, const std::filesystem::path& note,
                                         const std::string& status, int attempt,
                                         const std::optional<std::string>& error);
Status write_transcription_result_state(const HeldFolder& knowledge, const std::filesystem::path& note,
                                        const std::string& status, const std::optional<std::string>& transcript_file,
                                        const std::optional<std::string>& error);

// False for a blank text and for the errors a retry cannot mend (no service,
// no source, a missing file, a deleted note); ASCII case ignored.
bool is_retryable_note_transcription_error(std::string_view error);

// A copy of the first stored note with this id.
Result<std::optional<KnowledgeNoteRecord>> find_knowledge_note(const AppState& state, const std::string& note_id);

}  // namespace zarvo
