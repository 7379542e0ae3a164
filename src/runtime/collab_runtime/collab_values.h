// The value form of the collaboration records for replies, events and tool
// results: the same keys and values as the store form, every field present.
#pragma once

#include <vector>

#include "json/json_write.h"
#include "records/record.h"
#include "runtime/collab_runtime/collab_sessions.h"

namespace zarvo {

template <class Record>
Json collab_values(const std::vector<Record>& records) {
  Json out = Json::array();
  for (const auto& record : records) out.push_back(record_to_value(record));
  return out;
}

Json collab_session_snapshot_to_value(const CollabSessionSnapshot& snapshot);

}  // namespace zarvo
