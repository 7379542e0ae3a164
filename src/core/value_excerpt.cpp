// Excerpts of values quoted in error texts (see value_excerpt.h).
#include "core/value_excerpt.h"

namespace zarvo {

std::string value_excerpt(std::string_view value) {
  if (value.size() <= kValueExcerptBytes) return std::string(value);
  size_t end = kValueExcerptBytes;
  // Back off continuation bytes so a character is never cut in two.
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  std::string out(value.substr(0, end));
  out += "…";
  return out;
}

std::string backquoted(std::string_view value) { return "`" + value_excerpt(value) + "`"; }

}  // namespace zarvo
