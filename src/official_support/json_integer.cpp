// Integer reading from numbers and digit texts.
#include "official_support/json_integer.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::optional<int64_t> json_to_i64(const Json& value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (value.is_number_unsigned()) {
    uint64_t n = value.get<uint64_t>();
    return n > uint64_t(kMax) ? kMax : int64_t(n);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    double d = std::trunc(value.get<double>());
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return kMax;
    if (d < -9223372036854775808.0) return kMin;
    return static_cast<int64_t>(d);
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = trim_view(value.get_ref<const std::string&>());
  size_t digits_from = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (digits_from >= text.size()) return std::nullopt;
  for (size_t i = digits_from; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  // from_chars takes a "-" but not a "+".
  std::string_view number = text[0] == '+' ? text.substr(1) : text;
  int64_t out = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), out);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return out;
}

std::optional<int64_t> json_field_i64(const Json& value, std::string_view key) {
  const Json* member = find_member(value, key);
  if (!member) return std::nullopt;
  return json_to_i64(*member);
}

}  // namespace zarvo
