// Which sessions' whole history the store holds in memory: those created,
// cleared or loaded whole in this run. A save writes such a session's file
// from the store alone; any other session's file is merged with the store's
// rows first, so a new turn of an unloaded session keeps its earlier lines.
// The marks are never stored and never make two stores differ.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace zarvo {

struct AppStore;

struct SessionRecordMarks {
  std::set<std::string> ids;
  // The epoch of the last session removal this store (or copy) has seen
  // (app_state/session_removals.h).
  uint64_t removal_epoch = 0;

  bool operator==(const SessionRecordMarks&) const { return true; }
};

// Marks a session whose records the store now holds in full. The caller
// holds the store.
void mark_session_records_whole(AppStore& store, const std::string& session_id);
bool session_records_whole(const AppStore& store, const std::string& session_id);

// Which sessions changed since the store was last saved: their header, their
// rows or their index entry (a session that left the store counts too). A
// save writes the files and index entries of these sessions only. A store
// whose history is not known (read whole, built, replaced) counts every
// session as changed, and so does a change that reaches the session lists
// without naming its session (the plain `store_list` accessors). Never
// stored, and never makes two stores differ.
struct SessionChanges {
  bool all = true;
  std::set<std::string> ids;

  bool operator==(const SessionChanges&) const { return true; }
  bool empty() const { return !all && ids.empty(); }
  // Adds what `other` marks.
  void merge(const SessionChanges& other);
};

// The caller holds the store.
void mark_session_changed(AppStore& store, const std::string& session_id);
void mark_all_sessions_changed(AppStore& store);
// The store is as its files hold it: no session counts as changed.
void clear_session_changes(AppStore& store);
const SessionChanges& session_changes(const AppStore& store);
// Takes the marks out for a save, leaving none; a save that does not finish
// gives them back with `restore_session_changes`.
SessionChanges take_session_changes(AppStore& store);
void restore_session_changes(AppStore& store, const SessionChanges& changes);

}  // namespace zarvo
