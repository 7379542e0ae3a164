// Bounds on stored short texts.
#include "helpers/text_bounds.h"

#include <string>

#include "helpers/text_basics.h"

namespace zarvo {

Status check_text_bound(std::string_view text, std::string_view field, size_t max_chars) {
  // A character takes at most four bytes: a text of many megabytes is
  // refused without counting it.
  const bool within = text.size() <= max_chars ||
                      (text.size() / 4 <= max_chars && text_char_count(text) <= max_chars);
  if (within) return {};
  return Error{std::string(field) + "不能超过 " + std::to_string(max_chars) + " 个字符"};
}

Status check_size_bound(size_t bytes, std::string_view field, size_t max_bytes) {
  if (bytes <= max_bytes) return {};
  return Error{std::string(field) + "不能超过 " + std::to_string(max_bytes / 1024) + " KiB"};
}

}  // namespace zarvo
