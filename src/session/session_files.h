// The session files beside the store: "sessions/index.json", one ".jsonl"
// file of entry lines per session, and "session-artifacts/<id>.json".
// Every operation takes the store file's path; none touches the store.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "chat/chat_records.h"
#include "core/result.h"
#include "session/session_context_record.h"
#include "session/session_index.h"
#include "session/session_runtime_records.h"

namespace zarvo {

// One line of a session file, tagged by its "type" member.
using SessionFileEntry = std::variant<ChatSessionRecord, ChatMessageRecord, ChatSessionContextRecord,
                                      SessionTranscriptRecord, SessionCheckpointRecord, SessionToolResultRecord>;

// The compact line of an entry, "type" first.
std::string session_file_entry_text(const SessionFileEntry& entry);

// The data folder (the store's folder), created when missing.
Result<std::filesystem::path> store_parent_dir(const std::filesystem::path& store_path);
Result<std::filesystem::path> ensure_sessions_dir(const std::filesystem::path& store_path);
Result<std::filesystem::path> ensure_session_artifacts_dir(const std::filesystem::path& store_path);
Result<std::filesystem::path> session_file_path(const std::filesystem::path& store_path, const std::string& session_id);

Result<std::vector<SessionIndexEntry>> read_session_index(const std::filesystem::path& store_path);
Status write_session_index(const std::filesystem::path& store_path, const std::vector<SessionIndexEntry>& entries);
Status write_session_file(const std::filesystem::path& store_path, const std::string& session_id,
                          const std::vector<SessionFileEntry>& entries);
Status write_session_artifacts(const std::filesystem::path& store_path,
                               const std::vector<PersistedSessionArtifacts>& groups);

// Keeps only the first record of each id in each of the group's four lists.
void collect_session_files_for_save(SessionRowGroup& group);

// Keeps the sessions folder under 500 MiB by deleting the oldest sessions'
// files (archived ones never); never fails.
void prune_session_files(const std::filesystem::path& store_path);

// Deletes a session's transcript and bundle files.
Status delete_session_runtime_files(const std::filesystem::path& store_path, const std::string& session_id);

}  // namespace zarvo
