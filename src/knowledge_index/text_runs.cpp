// Text shaping shared by the knowledge index's summaries and snippets.
#include "knowledge_index/text_runs.h"

#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"

namespace zarvo {

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_blank = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t len = 0;
    if (is_space_char_at(text, pos, len)) {
      pending_blank = !out.empty();
      pos += len;
      continue;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    size_t char_len = text_char_length_at(text, pos);
    out.append(text.substr(pos, char_len));
    pos += char_len;
  }
  return out;
}

}  // namespace zarvo

namespace zarvo {

std::string normalize_quote_text(std::string_view text) { return unicode_lower(collapse_white_space(text)); }

}  // namespace zarvo
