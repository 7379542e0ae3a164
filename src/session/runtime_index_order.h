// The order and the cap shared by the transcript and the bundle index: oldest
// first by updatedAt (numeric texts as numbers, a stable sort), and only the
// newest entries kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "app_state/session_file_names.h"

namespace zarvo {

// Sorts the summaries and removes those beyond `limit` from the front;
// returns the removed ones, oldest first.
template <class Meta>
std::vector<Meta> sort_and_cap_runtime_index(std::vector<Meta>& sessions, size_t limit) {
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const Meta& a, const Meta& b) { return compare_numeric_text(a.updated_at, b.updated_at) < 0; });
  std::vector<Meta> dropped;
  if (sessions.size() > limit) {
    auto end = sessions.begin() + static_cast<std::ptrdiff_t>(sessions.size() - limit);
    dropped.assign(std::make_move_iterator(sessions.begin()), std::make_move_iterator(end));
    sessions.erase(sessions.begin(), end);
  }
  return dropped;
}

}  // namespace zarvo
