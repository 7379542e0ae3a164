// The session files beside the store: "sessions/index.json", one ".jsonl"
// file of entry lines per session, and "session-artifacts/<id>.json".
// Every operation takes the store file's path; none touches the store.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_state/session_index.h"
#include "app_state/session_index_cache.h"
#include "core/result.h"
#include "records/chat_records.h"
#include "records/session_context_record.h"
#include "records/session_runtime_records.h"

namespace zarvo {

// The compact line of an entry, "type" first.
std::string session_file_entry_text(const SessionFileEntry& entry);
// The entry of one line (its "type" names the kind); a line of a kind this
// build does not know is an empty result, not a failure.
Result<std::optional<SessionFileEntry>> read_session_file_line(std::string_view line);

// The store, the session files and the artifacts hold the user's chats:
// written readable by the owner only, in folders only the owner can open.
inline constexpr int kStoredFileMode = 0600;

// A folder created (when missing) with mode 0700; an existing one is left as
// it is.
Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);

// The data folder (the store's folder), created when missing.
Result<std::filesystem::path> store_parent_dir(const std::filesystem::path& store_path);
Result<std::filesystem::path> ensure_sessions_dir(const std::filesystem::path& store_path);
Result<std::filesystem::path> ensure_session_artifacts_dir(const std::filesystem::path& store_path);
Result<std::filesystem::path> session_file_path(const std::filesystem::path& store_path, const std::string& session_id);
// The session's file in the "archived" folder (folder created).
Result<std::filesystem::path> archived_session_file_path(const std::filesystem::path& store_path,
                                                         const std::string& session_id);

// "sessions/index.json" (folder created).
Result<std::filesystem::path> session_index_path(const std::filesystem::path& store_path);
Result<std::vector<SessionIndexEntry>> read_session_index(const std::filesystem::path& store_path);
// The index's entries handed to `visit` in place, not copied, for the
// start's load (`visit_cached_session_index_once`); fails as
// `read_session_index` does.
Status visit_session_index(const std::filesystem::path& store_path,
                           const std::function<void(const std::vector<IndexedSessionEntry>&)>& visit);
Status write_session_index(const std::filesystem::path& store_path, const std::vector<SessionIndexEntry>& entries);
// Reads the index file at `index_path` into this process's copy of it
// (session_index_cache.h), so the next read of the same file costs no parse;
// start-up runs it on a thread of its own beside the steps that need no
// sessions. A file that cannot be read is left to that next read.
void read_session_index_ahead(const std::filesystem::path& index_path);
// Changes the index in place, entry by entry (see session_index_cache.h):
// entries no change touched keep their text and cost nothing. An index that
// cannot be read fails. The caller holds the index's file lock.
Status change_session_index_entries(
    const std::filesystem::path& store_path,
    const std::function<bool(std::vector<IndexedSessionEntry>&, bool read_anew)>& change);
// One read-modify-write of the index under its file lock; an index that
// cannot be read counts as empty.
Status change_session_index(const std::filesystem::path& store_path,
                            const std::function<void(std::vector<SessionIndexEntry>&)>& change);
Status write_session_file(const std::filesystem::path& store_path, const std::string& session_id,
                          const std::vector<SessionFileEntry>& entries);
// Every entry of a session's file; none when the file does not exist.
Result<std::vector<SessionFileEntry>> read_session_file(const std::filesystem::path& store_path,
                                                        const std::string& session_id);
// Every entry of a session's file in file order; a missing file fails. A
// line that does not parse is reported on the error output and skipped.
Result<std::vector<SessionFileEntry>> load_session_file_entries(const std::filesystem::path& store_path,
                                                                const std::string& session_id);
// The session's "user" and "assistant" messages for the chat view, read only
// from the lines tagged as messages; a message equal in whole to one kept
// before is dropped. Stably ordered by `createdAt` as text.
Result<std::vector<ChatMessageRecord>> read_session_file_messages(const std::filesystem::path& store_path,
                                                                  const std::string& session_id);

// Moves the session's file into "archived" (when it exists) and marks its
// index entry archived now; a session the index does not hold yet (never
// saved) gets `entry_if_missing`, archived, when one is given, and one it
// holds takes that entry's header (the store's, perhaps not saved yet).
Status archive_session_file(const std::filesystem::path& store_path, const std::string& session_id,
                            const std::optional<SessionIndexEntry>& entry_if_missing = std::nullopt);
// Moves the file back (when it exists) and clears the mark.
Status unarchive_session_file(const std::filesystem::path& store_path, const std::string& session_id);
// Deletes both of the session's files and drops its index entries.
Status delete_session_file(const std::filesystem::path& store_path, const std::string& session_id);

// Writes one artifacts file per group. Another artifacts file is removed only
// when its session is not in `kept_session_ids` and has no session file: a
// session whose rows are not in memory keeps its artifacts.
Status write_session_artifacts(const std::filesystem::path& store_path,
                               const std::vector<PersistedSessionArtifacts>& groups,
                               const std::set<std::string>& kept_session_ids);

// The artifacts files of the sessions one save changed: one file per group;
// of the other changed sessions, the file goes when the session is not in
// `kept_session_ids` and has no session file. No other file is looked at.
Status write_changed_session_artifacts(const std::filesystem::path& store_path,
                                       const std::vector<PersistedSessionArtifacts>& groups,
                                       const std::set<std::string>& changed_session_ids,
                                       const std::set<std::string>& kept_session_ids);

// The index built from the session files' own session lines (for when
// "index.json" is gone or cannot be read): those in "sessions", then those
// in "archived", marked archived; sessions in byte order of their ids.
std::vector<SessionIndexEntry> rebuild_session_index(const std::filesystem::path& store_path);
// True when "sessions" or "archived" holds a session file: a store that kept
// an index (one from before the index has none).
bool has_session_files(const std::filesystem::path& store_path);

// Keeps the sessions folder under 500 MiB by deleting the oldest sessions'
// files (archived ones never); never fails.
void prune_session_files(const std::filesystem::path& store_path);
// The same after a save, counting the folder (one probe per file) only when
// it was not counted yet in this run or may have reached the limit: the size
// last counted plus the session files written since.
void prune_session_files_when_due(const std::filesystem::path& store_path);

}  // namespace zarvo
