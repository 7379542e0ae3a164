// Clock readings, ids and date-time parsing.
#include "helpers/time_ids.h"

#include <atomic>
#include <chrono>

#include "helpers/text_basics.h"
#include "helpers/time_texts.h"

namespace zarvo {

int64_t now_millis() {
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

unsigned __int128 now_millis_u128() { return static_cast<unsigned __int128>(now_millis()); }

std::string now_millis_text() { return std::to_string(now_millis()); }

std::string make_id(std::string_view prefix) {
  static std::atomic<int64_t> last{0};
  int64_t now = now_millis();
  int64_t prev = last.load();
  int64_t next;
  do {
    next = now > prev ? now : prev + 1;
  } while (!last.compare_exchange_weak(prev, next));
  return std::string(prefix) + "-" + std::to_string(next);
}

std::string timestamped_id(std::string_view prefix) { return make_id(prefix); }

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool valid_date(int64_t y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int limit = days[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= limit;
}

class Cursor {
 public:
  explicit Cursor(std::string_view t) : t_(t) {}
  bool done() const { return i_ == t_.size(); }
  bool eat(char c) {
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Exactly `n` digits (min_n..max_n when given a range).
  std::optional<int64_t> digits(size_t min_n, size_t max_n) {
    size_t start = i_;
    int64_t v = 0;
    while (i_ < t_.size() && i_ - start < max_n && t_[i_] >= '0' && t_[i_] <= '9') v = v * 10 + (t_[i_++] - '0');
    if (i_ - start < min_n) return std::nullopt;
    return v;
  }
  char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
  void skip() { ++i_; }

 private:
  std::string_view t_;
  size_t i_ = 0;
};

std::optional<int64_t> instant_millis(int64_t y, int mo, int d, int h, int mi, int s, int64_t ms, int64_t offset_min) {
  if (!valid_date(y, mo, d) || h > 23 || mi > 59 || s > 60) return std::nullopt;
  int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  int64_t secs = days * 86400 + h * 3600 + mi * 60 + s - offset_min * 60;
  return secs * 1000 + ms;
}

std::optional<int64_t> parse_rfc3339(std::string_view text) {
  Cursor c(text);
  auto y = c.digits(4, 4);
  if (!y || !c.eat('-')) return std::nullopt;
  auto mo = c.digits(2, 2);
  if (!mo || !c.eat('-')) return std::nullopt;
  auto d = c.digits(2, 2);
  if (!d) return std::nullopt;
  if (!(c.eat('T') || c.eat('t') || c.eat(' '))) return std::nullopt;
  auto h = c.digits(2, 2);
  if (!h || !c.eat(':')) return std::nullopt;
  auto mi = c.digits(2, 2);
  if (!mi || !c.eat(':')) return std::nullopt;
  auto s = c.digits(2, 2);
  if (!s) return std::nullopt;
  int64_t ms = 0;
  if (c.eat('.')) {
    int count = 0;
    bool any = false;
    while (c.peek() >= '0' && c.peek() <= '9') {
      if (count < 3) {
        ms = ms * 10 + (c.peek() - '0');
        ++count;
      }
      any = true;
      c.skip();
    }
    if (!any) return std::nullopt;
    while (count++ < 3) ms *= 10;
  }
  int64_t offset = 0;
  if (c.eat('Z') || c.eat('z')) {
  } else if (c.peek() == '+' || c.peek() == '-') {
    int sign = c.peek() == '-' ? -1 : 1;
    c.skip();
    auto oh = c.digits(2, 2);
    if (!oh || !c.eat(':')) return std::nullopt;
    auto om = c.digits(2, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = sign * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  if (!c.done()) return std::nullopt;
  return instant_millis(*y, static_cast<int>(*mo), static_cast<int>(*d), static_cast<int>(*h), static_cast<int>(*mi),
                        static_cast<int>(*s), ms, offset);
}

// "%Y<sep>%m<sep>%d %H:%M:%S" read as UTC.
std::optional<int64_t> parse_plain(std::string_view text, char sep) {
  Cursor c(text);
  bool negative = c.eat('-');
  if (!negative) c.eat('+');
  auto y = c.digits(4, 9);
  if (!y || !c.eat(sep)) return std::nullopt;
  auto mo = c.digits(1, 2);
  if (!mo || !c.eat(sep)) return std::nullopt;
  auto d = c.digits(1, 2);
  if (!d || !c.eat(' ')) return std::nullopt;
  auto h = c.digits(1, 2);
  if (!h || !c.eat(':')) return std::nullopt;
  auto mi = c.digits(1, 2);
  if (!mi || !c.eat(':')) return std::nullopt;
  auto s = c.digits(1, 2);
  if (!s || !c.done()) return std::nullopt;
  return instant_millis(negative ? -*y : *y, static_cast<int>(*mo), static_cast<int>(*d), static_cast<int>(*h),
                        static_cast<int>(*mi), static_cast<int>(*s), 0, 0);
}

std::optional<int64_t> from_count(int64_t n) {
  if (n <= 0) return std::nullopt;
  if (n < 1'000'000'000'000) return n * 1000;
  return n;
}

}  // namespace

std::optional<int64_t> parse_rfc3339_instant(std::string_view text) { return parse_rfc3339(text); }

std::optional<int64_t> parse_datetime_text(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    uint64_t u = value->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return from_count(static_cast<int64_t>(u));
  }
  if (value->is_number_integer()) return from_count(value->get<int64_t>());
  if (!value->is_string()) return std::nullopt;
  std::string_view text = trim_view(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  if (auto n = parse_signed_decimal(text)) return from_count(*n);
  if (auto t = parse_rfc3339(text)) return t;
  if (auto t = parse_plain(text, '-')) return t;
  return parse_plain(text, '/');
}

}  // namespace zarvo
