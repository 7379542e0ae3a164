// Bounded count options and character cuts for the search tools.
#include "tools/workspace_search/bounded_options.h"

#include <algorithm>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

uint64_t json_bounded_usize(const Json& object, std::string_view key, uint64_t fallback, uint64_t maximum) {
  return std::min(json_count_member(object, key).value_or(fallback), maximum);
}

std::string truncate_chars(std::string_view text, size_t n) { return std::string(text_char_prefix(text, n)); }

}  // namespace zarvo
