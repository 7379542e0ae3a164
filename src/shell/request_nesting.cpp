// The refusal of a request nested beyond the limit.
#include "shell/request_nesting.h"

namespace zarvo {

std::string request_too_deep_text() {
  return "invalid request: nested deeper than " + std::to_string(kMaxRequestNesting) + " levels";
}

}  // namespace zarvo
