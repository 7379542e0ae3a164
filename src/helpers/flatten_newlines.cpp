// Flattening texts for log lines.
#include "helpers/flatten_newlines.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::string flatten_newlines(std::string_view text, size_t max_chars) {
  std::string flat = replace_all(text, "\n", " ");
  return std::string(text_char_prefix(trim_view(flat), max_chars));
}

}  // namespace zarvo
