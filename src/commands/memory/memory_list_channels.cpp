// The listing channels copy and sort under the store lock, then answer and
// log one timing line with the number of items.
#include "commands/memory/memory_list_channels.h"

#include <algorithm>
#include <string>

#include "app_state/store_access.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"
#include "memory/memory_search.h"
#include "memory/memory_store.h"

namespace zarvo {

namespace {

template <class R, class Select, class Key>
Result<Json> list_channel(AppState& state, const std::string& channel, Select select, Key key) {
  const unsigned __int128 start = now_millis_u128();
  auto copied = with_store(state, [&](const AppStore& store) {
    std::vector<R> records = select(store_list<R>(store));
    std::stable_sort(records.begin(), records.end(), [&](const R& a, const R& b) { return key(a) > key(b); });
    return records;
  });
  ZARVO_TRY_ASSIGN(std::vector<R> records, std::move(copied));
  Json out = Json::array();
  for (const R& record : records) out.push_back(record_to_value(record));
  log_timing(state, "settings", channel + ":" + std::to_string(static_cast<uint64_t>(start)), channel, start,
             "items=" + std::to_string(records.size()));
  return out;
}

}  // namespace

Result<Json> memory_list(AppState& state, const Json&) {
  return list_channel<UserMemoryRecord>(state, "memory:list", active_memories,
                                        [](const UserMemoryRecord& m) { return m.updated_at.value_or(m.created_at); });
}

Result<Json> memory_archived(AppState& state, const Json&) {
  return list_channel<UserMemoryRecord>(state, "memory:archived", archived_memories,
                                        [](const UserMemoryRecord& m) { return m.archived_at.value_or(0); });
}

Result<Json> memory_history(AppState& state, const Json&) {
  return list_channel<MemoryHistoryRecord>(
      state, "memory:history", [](const std::vector<MemoryHistoryRecord>& all) { return all; },
      [](const MemoryHistoryRecord& entry) { return entry.timestamp; });
}

}  // namespace zarvo
