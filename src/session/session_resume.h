// The message lists with which a chat session is resumed (from its transcript
// after the last compaction, or from the store), the newest checkpoint of a
// session, and the session-list item of a transcript summary.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "records/session_runtime_records.h"
#include "session/session_transcript_file_records.h"

namespace zarvo {

struct AppStore;

// The last `window` messages, preceded by a {"role":"user"} summary message
// when older ones were dropped and the summary is not blank.
std::vector<Json> window_resume_messages(std::vector<Json> messages, const std::optional<std::string>& summary,
                                         size_t window);

// The session's stored dialog with its initial context and archived
// compaction summary in front. The caller holds the store (or a copy).
std::vector<Json> build_session_initial_context(const AppStore& store, const std::string& session_id, size_t window);

// The session's messages from its transcript after the last compaction
// boundary; the store-built list when it has no transcript entries.
Result<std::vector<Json>> load_session_from_bundle(const std::filesystem::path& store_path, const AppStore& store,
                                                   std::string_view session_id, size_t window);

// The session's checkpoint with the greatest createdAt (the later in the store
// among equal ones).
std::optional<SessionCheckpointRecord> latest_session_checkpoint(const AppStore& store, const std::string& session_id);

// The "sessions:list" item of a session that has a transcript.
Json transcript_session_list_item(const SessionTranscriptFileMeta& meta);

}  // namespace zarvo
