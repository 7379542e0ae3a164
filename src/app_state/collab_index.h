// What the collaboration operations keep beside the store's session, member,
// task, mailbox and report lists so one session's work costs what that
// session holds, not every session's: for each list, the positions of each
// session's records (of each id, for the session list) and every id in it.
// The store holds it as an UnsavedIndex; collab/collab_positions.h brings a
// part up to date before use and answers from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarvo {

struct AppStore;

struct CollabListIndex {
  static constexpr size_t kStale = static_cast<size_t>(-1);

  // The length of the list this part describes, and the id and session of
  // its last record then.
  size_t counted = kStale;
  std::string last_id;
  std::string last_key;
  // Each session's record positions, in list order.
  std::unordered_map<std::string, std::vector<uint32_t>> positions;
  // Each id in the list, with the number of records holding it.
  std::unordered_map<std::string, uint32_t> ids;

  void clear() {
    counted = kStale;
    last_id.clear();
    last_key.clear();
    positions.clear();
    ids.clear();
  }
};

// Where each id of a list was last seen: a hint that a lookup checks
// against the list before it trusts it. The operations give every record an
// id of its own; a list seen holding one id twice (a file edited by hand) is
// looked through from the start instead, so the first record wins as ever.
struct CollabIdPositions {
  // The length of the list when the hints were last added to.
  size_t counted = 0;
  bool repeated_id = false;
  std::unordered_map<std::string, uint32_t> at;
};

struct CollabIndex {
  CollabListIndex sessions;
  CollabListIndex members;
  CollabListIndex tasks;
  CollabListIndex messages;
  CollabListIndex reports;
  // The task and review docket lists, looked up by id.
  CollabIdPositions task_ids;
  CollabIdPositions docket_ids;
};

// The store's index, for the collaboration operations under the store lock
// (a lookup of a const store brings it up to date too).
CollabIndex& collab_index(const AppStore& store);

}  // namespace zarvo
