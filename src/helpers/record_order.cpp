// The record orderings.
#include "helpers/record_order.h"

#include <charconv>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

std::string string_member(const Json& v, const char* key) {
  const Json* m = find_member(v, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

std::string trimmed_id(const Json& v) { return trim_text(string_member(v, "id")); }

int64_t updated_value(const Json& v) {
  const Json* m = find_member(v, "updatedAt");
  if (!m) m = find_member(v, "createdAt");
  if (!m) return 0;
  if (m->is_number_unsigned()) {
    uint64_t u = m->get<uint64_t>();
    return u > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(u);
  }
  if (m->is_number_integer()) return m->get<int64_t>();
  if (m->is_string()) {
    const std::string& s = m->get_ref<const std::string&>();
    std::string_view digits = s;
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    int64_t out = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
        !(s[0] == '+' && digits[0] == '-'))
      return out;
  }
  return 0;
}

std::string activity_key(const Json& v) {
  for (const char* key : {"updatedAt", "capturedAt", "publishedAt", "createdAt"}) {
    const Json* m = find_member(v, key);
    if (m && m->is_string() && !is_blank(m->get_ref<const std::string&>()))
      return trim_text(m->get_ref<const std::string&>());
  }
  return {};
}

}  // namespace

bool compare_by_id_ascending(const Json& a, const Json& b) { return string_member(a, "id") < string_member(b, "id"); }

bool compare_by_created_at_time_desc(const Json& a, const Json& b) {
  int64_t ta = parse_datetime_text(find_member(a, "createdAt")).value_or(0);
  int64_t tb = parse_datetime_text(find_member(b, "createdAt")).value_or(0);
  if (ta != tb) return ta > tb;
  return trimmed_id(a) > trimmed_id(b);
}

bool compare_by_updated_at_desc(const Json& a, const Json& b) { return updated_value(a) > updated_value(b); }

bool compare_by_created_at_text_desc(const Json& a, const Json& b) {
  return string_member(a, "createdAt") > string_member(b, "createdAt");
}

bool compare_by_activity_time_desc(const Json& a, const Json& b) {
  std::string ka = activity_key(a), kb = activity_key(b);
  if (ka != kb) return ka > kb;
  return trimmed_id(a) > trimmed_id(b);
}

}  // namespace zarvo
