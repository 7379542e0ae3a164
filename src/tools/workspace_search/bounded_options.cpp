// Bounded count options and character cuts for the search tools.
#include "tools/workspace_search/bounded_options.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::optional<uint64_t> parse_decimal_count(std::string_view text) {
  text = trim_view(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

uint64_t json_bounded_usize(const Json& object, std::string_view key, uint64_t fallback, uint64_t maximum) {
  uint64_t value = fallback;
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end()) {
      if (it->is_number_unsigned()) {
        value = it->get<uint64_t>();
      } else if (it->is_number_integer()) {
        const int64_t signed_value = it->get<int64_t>();
        if (signed_value >= 0) value = static_cast<uint64_t>(signed_value);
      } else if (it->is_string()) {
        value = parse_decimal_count(it->get_ref<const std::string&>()).value_or(fallback);
      }
    }
  }
  return std::min(value, maximum);
}

std::string truncate_chars(std::string_view text, size_t n) { return std::string(text_char_prefix(text, n)); }

}  // namespace zarvo
