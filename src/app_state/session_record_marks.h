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

}  // namespace zarvo
