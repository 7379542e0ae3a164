// The store operations behind the chat session channels. Each takes the
// store lock for its own short step (a change prunes, and schedules a save
// after the lock is released); files are read and written by the channels
// outside the lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/session_index.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/chat_records.h"

namespace zarvo {

// Every chat session, newest first by `updatedAt` as text (stable), as
// `ChatSessionRecord` values, the array pre-written (json/json_prewritten.h).
// Built from the headers alone.
Result<Json> list_chat_sessions(AppState& state);

// `resolve_session_id_or_latest` under the store lock.
Result<std::optional<std::string>> resolve_session_id_locked(const AppState& state,
                                                             const std::optional<std::string>& session_id);

// A session's dialog as the store holds it: "user" and "assistant" messages,
// each id once (the first kept), in store order; and whether the store holds
// the session's whole history.
struct StoredSessionMessages {
  bool whole = false;
  std::vector<ChatMessageRecord> messages;
};
Result<StoredSessionMessages> stored_session_messages(const AppState& state, const std::string& session_id);

// Waits for a session just made to reach the disk; when its write failed,
// the session leaves the store again with its rows and files, and the
// failure is answered.
Status saved_or_session_taken_back(AppState& state, const std::string& session_id);

// Both answer once the change is on the disk; a write that failed takes the
// change back and is answered.
Result<ChatSessionRecord> create_session_locked(AppState& state, const std::string& title);
// "session not found" for an unknown id (nothing is saved then).
Result<ChatSessionRecord> rename_session_locked(AppState& state, const std::string& session_id,
                                                const std::string& title);
Status delete_session_locked(AppState& state, const std::string& session_id);
Status clear_session_messages_locked(AppState& state, const std::string& session_id);
// What an archive takes out of the store: the session's index entry (for a
// session never saved) and its file's lines when the store held its whole
// history (none otherwise: its file then stays as the last save wrote it).
struct ArchivedSession {
  std::optional<SessionIndexEntry> index_entry;
  std::optional<std::vector<SessionFileEntry>> file_lines;
};
// Marks the session archived and takes it and its rows out of the store.
Result<ArchivedSession> archive_session_locked(AppState& state, const std::string& session_id);
Status restore_session_entries_locked(AppState& state, const std::string& session_id,
                                      const std::vector<SessionFileEntry>& entries);
Status set_session_metadata_locked(AppState& state, const std::string& session_id, std::optional<Json> metadata);
// {"success": true, "session": {"id", "transcriptCount", "checkpointCount"}},
// or {"success": false, "error": "会话不存在"}.
Result<Json> fork_session_locked(AppState& state, const std::string& session_id);

}  // namespace zarvo
