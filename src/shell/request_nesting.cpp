// The bracket scan behind the request nesting limit.
#include "shell/request_nesting.h"

namespace zarvo {

int json_text_nesting(std::string_view text, int stop_above) {
  int depth = 0, deepest = 0;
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

std::string request_too_deep_text() {
  return "invalid request: nested deeper than " + std::to_string(kMaxRequestNesting) + " levels";
}

}  // namespace zarvo
