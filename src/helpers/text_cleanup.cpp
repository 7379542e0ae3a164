// Trimmed readings and character cuts of texts.
#include "helpers/text_cleanup.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> trimmed_nonempty(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string_view view = trim_view(*text);
  if (view.empty()) return std::nullopt;
  if (view.size() == text->size()) return text;
  return std::string(view);
}

std::optional<std::string> json_trimmed_string(const Json& value) { return json_self_text(value); }

std::optional<std::string> opt_json_trimmed_string(const Json* value) {
  if (!value) return std::nullopt;
  return json_trimmed_string(*value);
}

std::string truncate_with_ellipsis(std::string_view text, size_t limit) {
  // Only the first limit+1 characters are walked, never the whole text.
  size_t keep_end = 0;  // byte end of the first limit-1 characters
  size_t pos = 0;
  size_t count = 0;
  while (pos < text.size() && count <= limit) {
    pos += text_char_length_at(text, pos);
    ++count;
    if (count + 1 == limit) keep_end = pos;
  }
  if (count <= limit) return std::string(text);
  std::string out(text.substr(0, keep_end));
  out += "\u2026";
  return out;
}

std::string normalize_and_truncate(std::string_view text, size_t limit) {
  std::string without_nul;
  without_nul.reserve(text.size());
  for (char c : text) {
    if (c != '\0') without_nul.push_back(c);
  }
  std::string cleaned = replace_all(without_nul, "\r\n", "\n");
  return truncate_with_ellipsis(trim_view(cleaned), limit);
}

}  // namespace zarvo
