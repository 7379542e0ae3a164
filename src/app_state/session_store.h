// The session part of a store save and of the start-up load: the six
// session lists leave the store file for the session files, the index and
// the artifacts files, and the sessions come back from the index.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "session/session_index.h"

namespace zarvo {

// Sessions whose whole history the store holds (created, cleared or loaded
// whole in this run): a save writes their files from the store alone. Any
// other session's file is merged with the store's rows before it is written.
using LoadedSessionIds = std::set<std::string>;

// Empties the copy's six session lists into the session files and the index,
// prunes the sessions folder and answers the artifacts groups. Never fails.
std::vector<PersistedSessionArtifacts> write_session_store(const std::filesystem::path& store_path, AppStore& copy,
                                                           const LoadedSessionIds& loaded);

// Drops every row of the group's lists that is equal in whole to an earlier
// one, keeping the first and the order. Rows that only share an id stay.
void dedupe_session_artifacts(PersistedSessionArtifacts& group);

// At start-up, after the store file was read: the sessions come back from the
// index (or, without one, the rows from the artifacts files). Answers the
// sessions whose history is now whole in the store. Never fails.
LoadedSessionIds load_session_store(AppStore& store, const std::filesystem::path& store_path);

// True when any session row of the store names the session. The caller holds
// the store.
bool session_has_records(const AppStore& store, const std::string& session_id);

}  // namespace zarvo
