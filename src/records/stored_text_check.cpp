// The nesting scan of texts about to be stored.
#include "records/stored_text_check.h"

#include "json/json_reader.h"

namespace zarvo {

size_t json_text_depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

bool json_text_readable_depth(std::string_view text) {
  // The reader refuses the container that would use the last unit of its budget.
  return json_text_depth(text) < static_cast<size_t>(JsonReader::kDepthBudget);
}

}  // namespace zarvo
