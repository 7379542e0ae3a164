// The session part of a store save and of the start-up load: the six
// session lists leave the store file for the session files, the index and
// the artifacts files, and the sessions come back from the index; and the
// lazy load that brings one session's rows back into the store.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_index.h"
#include "core/result.h"

namespace zarvo {

struct AppState;

// Empties the copy's six session lists into the session files and the index,
// prunes the sessions folder and answers the artifacts groups. Never fails.
// A session not marked whole has its file's rows merged before the copy's;
// the index keeps the archived entries of sessions outside the copy. The ids
// of the written index go to `index_ids` when given.
std::vector<PersistedSessionArtifacts> write_session_store(AppStore& copy, const std::filesystem::path& store_path,
                                                           std::set<std::string>* index_ids = nullptr);

// The same for the sessions one save changed (`changed`: their ids; the copy
// holds their headers and rows only): their files are written and their
// index entries changed in place, and nothing of any other session is read,
// built or written. The ids of the changed sessions the index now lists go
// to `index_ids`. Answers nothing, having written nothing, when only a whole
// save can be sure of the index (it cannot be read, or another writer
// changed it since this process last read or wrote it).
std::optional<std::vector<PersistedSessionArtifacts>> write_changed_sessions(AppStore& copy,
                                                                             const std::filesystem::path& store_path,
                                                                             const std::set<std::string>& changed,
                                                                             std::set<std::string>& index_ids);

// At start-up, after the store file was read: the sessions come back from the
// index (or, without one, the rows from the artifacts files, marked whole).
// Never fails.
void load_session_store(AppStore& store, const std::filesystem::path& store_path);

// True when any session row of the store names the session. The caller holds
// the store.
bool session_has_records(const AppStore& store, const std::string& session_id);

// Adds the rows of the session's file to the store (skipping rows the store
// holds) and marks the session whole. The caller holds the store.
void add_session_file_rows(AppStore& store, const std::string& session_id,
                           const std::vector<SessionFileEntry>& entries);

// The lines of one session's file as the store holds them: its session line,
// then its rows kind by kind; none for a session the store does not hold.
// The caller holds the store.
std::optional<std::vector<SessionFileEntry>> session_file_lines_of(const AppStore& store,
                                                                   const std::string& session_id);

// Brings a restored session back from its file's entries: its session line
// (the first of its id; a stub when the file has none), no longer archived,
// unless the store holds the session already, then its rows as a lazy load
// adds them; the session is marked whole. The caller holds the store.
void restore_session_file_rows(AppStore& store, const std::string& session_id,
                               const std::vector<SessionFileEntry>& entries);

// Notes, under the store lock, that the session leaves the store (deleted or
// archived): saves whose copy was taken before do not write it again.
void note_store_session_removed(AppStore& store, const std::filesystem::path& store_path,
                                const std::string& session_id);

// The lazy load at the start of the session channels: unless the store holds
// the session's whole history, its file is read (outside the store lock) and
// added, and a save is scheduled. A failure is reported on the error output
// and the channel goes on.
void lazy_load_session(AppState& state, const std::string& session_id);

}  // namespace zarvo
