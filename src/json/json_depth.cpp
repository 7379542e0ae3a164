// Measuring how deeply a JSON value nests.
#include "json/json_depth.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zarvo {

size_t json_value_nesting(const Json& value) {
  if (!value.is_structured()) return 0;
  size_t deepest = 0;
  // Each entry is a container and its own depth.
  std::vector<std::pair<const Json*, size_t>> open{{&value, 1}};
  while (!open.empty()) {
    auto [container, depth] = open.back();
    open.pop_back();
    deepest = std::max(deepest, depth);
    for (const Json& child : *container) {
      if (child.is_structured()) open.emplace_back(&child, depth + 1);
    }
  }
  return deepest;
}

}  // namespace zarvo
