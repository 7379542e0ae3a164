// Optional-text and time-stamp readers.
#include "helpers/chat_text_readers.h"

#include <algorithm>
#include <charconv>

#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> keep_if_not_blank(const std::optional<std::string>& text) {
  if (!text || is_blank(*text)) return std::nullopt;
  return text;
}

int64_t parse_millis_or_zero(std::string_view text) {
  std::string_view t = trim_view(text);
  if (t.empty()) return 0;
  std::string_view digits = t.front() == '+' || t.front() == '-' ? t.substr(1) : t;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  std::string_view parse = t.front() == '+' ? digits : t;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), value);
  return ec == std::errc() && end == parse.data() + parse.size() ? value : 0;
}

}  // namespace zarvo
