// The upkeep of the store's collaboration index (app_state/collab_index.h)
// and the lookups through it. Before use a part is brought up to date from
// its list: records appended since are added, one record taken from the
// end is dropped, and any other difference (the length shrank by more, or
// the last record seen is no longer where it was) counts the part again
// from the list. An operation that removes records from the middle of a
// list marks that part stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app_state/collab_index.h"
#include "app_state/store_lists.h"
#include "records/collab_records.h"

namespace zarvo {

// What a record is filed under: its session, or its own id for a session.
template <class Record>
const std::string& collab_index_key(const Record& record) {
  if constexpr (requires { record.session_id; }) {
    return record.session_id;
  } else {
    return record.id;
  }
}

template <class Record>
CollabListIndex& collab_list_index(CollabIndex& index) {
  if constexpr (std::is_same_v<Record, CollabSessionRecord>) return index.sessions;
  if constexpr (std::is_same_v<Record, CollabMemberRecord>) return index.members;
  if constexpr (std::is_same_v<Record, CollabTaskRecord>) return index.tasks;
  if constexpr (std::is_same_v<Record, CollabMailboxMessageRecord>) return index.messages;
  if constexpr (std::is_same_v<Record, CollabProgressReportRecord>) return index.reports;
}

namespace collab_index_detail {

template <class Record>
void add_position(CollabListIndex& part, const Record& record, size_t position) {
  part.positions[collab_index_key(record)].push_back(static_cast<uint32_t>(position));
  ++part.ids[record.id];
}

// Drops the last record seen, which was at `position`; false when the part
// does not hold it there.
inline bool drop_last(CollabListIndex& part, size_t position) {
  auto found = part.positions.find(part.last_key);
  auto id = part.ids.find(part.last_id);
  if (found == part.positions.end() || found->second.empty() || found->second.back() != position ||
      id == part.ids.end()) {
    return false;
  }
  found->second.pop_back();
  if (found->second.empty()) part.positions.erase(found);
  if (--id->second == 0) part.ids.erase(id);
  return true;
}

template <class Record>
void mark_last(CollabListIndex& part, const std::vector<Record>& list) {
  part.counted = list.size();
  part.last_id = list.empty() ? std::string() : list.back().id;
  part.last_key = list.empty() ? std::string() : collab_index_key(list.back());
}

}  // namespace collab_index_detail

// The part of the store's index for this list, up to date.
template <class Record>
const CollabListIndex& collab_list_index(const AppStore& store) {
  using namespace collab_index_detail;
  CollabListIndex& part = collab_list_index<Record>(collab_index(store));
  const std::vector<Record>& list = store_list<Record>(store);
  bool usable = part.counted != CollabListIndex::kStale;
  if (usable && part.counted == list.size() + 1 && (list.empty() || list.back().id != part.last_id)) {
    usable = drop_last(part, list.size());
    if (usable) mark_last(part, list);
  }
  if (usable && part.counted > list.size()) usable = false;
  if (usable && part.counted > 0 && list[part.counted - 1].id != part.last_id) usable = false;
  if (!usable) {
    part.clear();
    part.counted = 0;
  }
  for (size_t i = part.counted; i < list.size(); ++i) add_position(part, list[i], i);
  mark_last(part, list);
  return part;
}

// Forgets what the index holds for this list: for a change that removes
// records other than the last.
template <class Record>
void mark_collab_list_changed(const AppStore& store) {
  collab_list_index<Record>(collab_index(store)).clear();
}

// The positions of the session's records in the list, in list order.
template <class Record>
const std::vector<uint32_t>& collab_session_positions(const AppStore& store, std::string_view session_id) {
  static const std::vector<uint32_t> kNone;
  const CollabListIndex& part = collab_list_index<Record>(store);
  auto found = part.positions.find(std::string(session_id));
  return found == part.positions.end() ? kNone : found->second;
}

// Whether a record of the list has this id.
template <class Record>
bool collab_id_taken(const AppStore& store, const std::string& id) {
  return collab_list_index<Record>(store).ids.contains(id);
}

}  // namespace zarvo
