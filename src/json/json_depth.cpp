// Measuring how deeply a JSON value or text nests.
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

size_t json_text_nesting(std::string_view text, size_t stop_above) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > stop_above) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace zarvo
