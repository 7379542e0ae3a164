// Reading and writing time stamps as text.
#include "helpers/time_texts.h"

#include <chrono>
#include <cstdio>

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

std::optional<int64_t> parse_signed_decimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  unsigned __int128 v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    if (v > static_cast<unsigned __int128>(INT64_MAX) + 1) return std::nullopt;
  }
  if (!negative && v > static_cast<unsigned __int128>(INT64_MAX)) return std::nullopt;
  return negative ? static_cast<int64_t>(-static_cast<__int128>(v)) : static_cast<int64_t>(v);
}

namespace {

// `n` digits at `pos`, advancing it.
std::optional<int> fixed_digits(std::string_view text, size_t& pos, size_t n) {
  if (pos + n > text.size()) return std::nullopt;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  pos += n;
  return v;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

std::optional<int64_t> parse_rfc3339_millis(std::string_view t) {
  using namespace std::chrono;
  size_t p = 0;
  auto year = fixed_digits(t, p, 4);
  if (!year || !expect(t, p, '-')) return std::nullopt;
  auto month = fixed_digits(t, p, 2);
  if (!month || !expect(t, p, '-')) return std::nullopt;
  auto day = fixed_digits(t, p, 2);
  if (!day || p >= t.size()) return std::nullopt;
  // Any one character separates date and time (T, t and a space in practice);
  // a multi-byte character is not one byte, so only ASCII passes.
  ++p;
  auto hour = fixed_digits(t, p, 2);
  if (!hour || !expect(t, p, ':')) return std::nullopt;
  auto minute = fixed_digits(t, p, 2);
  if (!minute || !expect(t, p, ':')) return std::nullopt;
  auto second = fixed_digits(t, p, 2);
  if (!second) return std::nullopt;
  int64_t nanos = 0;
  if (expect(t, p, '.')) {
    size_t start = p;
    int64_t scale = 100'000'000;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
      nanos += (t[p] - '0') * scale;
      scale /= 10;
      ++p;
    }
    if (p == start) return std::nullopt;
  }
  int64_t offset_minutes = 0;
  if (expect(t, p, 'Z') || expect(t, p, 'z')) {
  } else if (p < t.size() && (t[p] == '+' || t[p] == '-')) {
    int sign = t[p] == '-' ? -1 : 1;
    ++p;
    auto oh = fixed_digits(t, p, 2);
    if (!oh || !expect(t, p, ':')) return std::nullopt;
    auto om = fixed_digits(t, p, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset_minutes = sign * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  if (p != t.size()) return std::nullopt;
  year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                      std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  int64_t days = sys_days{date}.time_since_epoch().count();
  int64_t seconds = days * 86'400 + *hour * 3'600 + *minute * 60 + *second - offset_minutes * 60;
  // Nanoseconds since the epoch divided by 10^6, cut toward zero.
  __int128 total_nanos = static_cast<__int128>(seconds) * 1'000'000'000 + nanos;
  return static_cast<int64_t>(total_nanos / 1'000'000);
}

}  // namespace

std::optional<int64_t> parse_int_text(std::string_view text) {
  std::string_view t = trim_view(text);
  if (t.empty()) return std::nullopt;
  if (auto v = parse_signed_decimal(t)) {
    unsigned __int128 magnitude =
        *v < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(*v)) : static_cast<unsigned __int128>(*v);
    if (magnitude >= 1'000'000'000'000) return *v;
    if (magnitude >= 1'000'000'000) return *v * 1000;
  }
  return parse_rfc3339_millis(t);
}

std::optional<std::string> millis_to_rfc3339(int64_t millis) {
  using namespace std::chrono;
  // First instants of year 0 and of year 10000.
  constexpr int64_t kFirst = -62'167'219'200'000;
  constexpr int64_t kEnd = 253'402'300'800'000;
  int64_t seconds = millis / 1000;
  int64_t rem = millis % 1000;
  if (rem < 0) {
    rem += 1000;
    --seconds;
  }
  if (seconds * 1000 < kFirst || seconds * 1000 >= kEnd) return std::nullopt;
  int64_t days = seconds >= 0 ? seconds / 86'400 : -((-seconds + 86'399) / 86'400);
  int64_t of_day = seconds - days * 86'400;
  year_month_day date{sys_days{std::chrono::days{days}}};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(of_day / 3600),
                static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
  std::string out = buf;
  if (rem != 0) {
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(rem));
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  out += 'Z';
  return out;
}

std::string now_iso_text() {
  if (auto text = millis_to_rfc3339(now_millis())) return *text;
  return now_millis_text();
}

std::string millis_text_to_rfc3339(std::string_view text) {
  std::string_view t = trim_view(text);
  if (t.empty()) return {};
  auto millis = parse_timestamp_millis(t);
  if (!millis) return std::string(t);
  if (*millis <= 0) return {};
  if (auto readable = millis_to_rfc3339(*millis)) return *readable;
  return std::string(t);
}

}  // namespace zarvo
