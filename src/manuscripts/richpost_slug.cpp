#include "manuscripts/richpost_slug.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> slugify(std::string_view text) {
  std::string trimmed = trim_text(text);
  std::string out;
  bool after_separator = false;
  for (size_t i = 0; i < trimmed.size();) {
    unsigned char c = static_cast<unsigned char>(trimmed[i]);
    // A multi-byte character counts once, like any other non-ASCII character.
    size_t len = 1;
    if (c >= 0x80) {
      while (i + len < trimmed.size() && (static_cast<unsigned char>(trimmed[i + len]) & 0xC0) == 0x80) ++len;
    }
    i += len;
    char ch = static_cast<char>(c);
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    bool kept = len == 1 && ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_');
    if (kept) {
      out.push_back(ch);
      after_separator = false;
    } else if (!after_separator) {
      out.push_back('-');
      after_separator = true;
    }
  }
  auto strip = [&](char edge) {
    size_t start = out.find_first_not_of(edge);
    if (start == std::string::npos) {
      out.clear();
      return;
    }
    size_t end = out.find_last_not_of(edge);
    out = out.substr(start, end - start + 1);
  };
  strip('-');
  strip('_');
  if (out.empty()) return std::nullopt;
  return out;
}

std::string theme_folder_slug(std::string_view text) { return slugify(text).value_or("theme"); }

}  // namespace zarvo
