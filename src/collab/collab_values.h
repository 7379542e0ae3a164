// The value form of the collaboration records for replies, events and tool
// results: the same keys and values as the store form, every field present;
// and the same written straight as compact text from the records where the
// store holds them, for the listings (read under the store lock).
#pragma once

#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/record.h"
#include "records/record_value_text.h"
#include "collab/collab_sessions.h"

namespace zarvo {

template <class Record>
Json collab_values(const std::vector<Record>& records) {
  Json out = Json::array();
  for (const auto& record : records) out.push_back(record_to_value(record));
  return out;
}

Json collab_session_snapshot_to_value(const CollabSessionSnapshot& snapshot);

// The text of `collab_values` of copies of the records.
template <class Record>
std::string collab_values_text(const std::vector<const Record*>& records) {
  std::string out;
  write_value_text_array(out, records);
  return out;
}
// The same for tasks, each shown with its defaults filled.
std::string collab_task_values_text(const std::vector<const CollabTaskRecord*>& tasks);
// The text of `collab_session_snapshot_to_value` of the snapshot the view
// stands for.
std::string collab_session_view_text(const CollabSessionView& view);

}  // namespace zarvo
