// The session index "index.json" as this process last read or wrote it: its
// entries and, for each, its text in the written layout. While the file is
// still the one held (same inode, size and modification time), reading it
// costs no parse and a change rewrites only the entries it touched; any other
// writer's change to the file is noticed and the file is read again.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_state/session_index.h"
#include "core/result.h"

namespace zarvo {

// One entry of the index with its text as an element of the written array
// (the pretty layout at depth 1). An empty text is made from the entry when
// the index is written: a change to an entry clears it.
struct IndexedSessionEntry {
  SessionIndexEntry entry;
  std::string text;
};

// Room for a list of `count` sessions to grow by the sessions of a while
// without moving: a history of thousands is read into lists of exactly its
// size, and the first new session would otherwise move every entry. (Room
// never written is never touched, so it takes no memory.)
constexpr size_t session_list_room(size_t count) { return count + count / 16 + 16; }

// The entries of the index file at `path`.
Result<std::vector<SessionIndexEntry>> read_cached_session_index(const std::filesystem::path& path);
// Hands the entries to `visit` without copying them (the held index stays
// locked meanwhile: `visit` must not use the index again).
Status visit_cached_session_index(const std::filesystem::path& path,
                                  const std::function<void(const std::vector<IndexedSessionEntry>&)>& visit);

// The same for the one read that needs the entries themselves (the start's
// load). An index in another writer's layout is then let go: its texts are
// not kept (its first change writes it whole), so holding its entries would
// only spare that change one read, while they doubled the sessions the store
// holds. Its next read of the same unchanged file still counts as this
// process's own (`read_anew` false).
Status visit_cached_session_index_once(const std::filesystem::path& path,
                                       const std::function<void(const std::vector<IndexedSessionEntry>&)>& visit);

// Writes `entries` as the whole index (through a fresh temporary file),
// unless the file already holds exactly these bytes.
Status write_cached_session_index(const std::filesystem::path& path, const std::vector<SessionIndexEntry>& entries,
                                  int mode);

// Hands the held entries to `change` (reading the file first when it is not
// the one held; an index that cannot be read fails) and writes the index when
// `change` answers true. `read_anew` tells `change` whether the entries came
// from the file just now rather than from this process's last read or write.
// The caller holds the index's file lock.
Status change_cached_session_index(const std::filesystem::path& path, int mode,
                                   const std::function<bool(std::vector<IndexedSessionEntry>&, bool read_anew)>& change);

}  // namespace zarvo
