// The quick reader of plain JSON: one pass over the bytes with a stack of the
// arrays and objects still open; any byte it is not sure of gives up.
#include "json/json_plain_parse.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "json/json_depth.h"

namespace zarvo {

namespace {

class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Json> read() {
    Json root;
    skip_space();
    if (!value_into(root)) return std::nullopt;
    // Each turn reads inside the innermost open array or object: its first
    // element or member, the next one, or its end.
    while (!open_.empty()) {
      skip_space();
      if (at_ == end_) return std::nullopt;
      Open& innermost = open_.back();
      Json& container = *innermost.value;
      const bool array = container.is_array();
      const char close = array ? ']' : '}';
      if (*at_ == close) {
        ++at_;
        open_.pop_back();
        continue;
      }
      if (!innermost.first) {
        if (*at_ != ',') return std::nullopt;
        ++at_;
        skip_space();
      }
      innermost.first = false;
      // `innermost` is not used again: opening a value may move it.
      if (array) {
        auto& elements = container.get_ref<Json::array_t&>();
        elements.emplace_back();
        if (!value_into(elements.back())) return std::nullopt;
      } else if (!member_into(container)) {
        return std::nullopt;
      }
    }
    skip_space();
    if (at_ != end_) return std::nullopt;
    return root;
  }

 private:
  struct Open {
    Json* value;
    bool first;  // nothing read inside it yet
  };

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  // The name, the colon and the value of one member, the name's old value
  // replaced as the full parser does.
  bool member_into(Json& object) {
    if (at_ == end_ || *at_ != '"') return false;
    ++at_;
    std::string name;
    if (!string_rest(name)) return false;
    skip_space();
    if (at_ == end_ || *at_ != ':') return false;
    ++at_;
    skip_space();
    return value_into(object.get_ref<Json::object_t&>()[std::move(name)]);
  }

  // One value into `slot`; an array or object is only opened (the reading
  // loop fills it).
  bool value_into(Json& slot) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{': ++at_; return open(slot, Json::object());
      case '[': ++at_; return open(slot, Json::array());
      case '"': {
        ++at_;
        std::string text;
        if (!string_rest(text)) return false;
        slot = std::move(text);
        return true;
      }
      case 't': return literal("true", slot, Json(true));
      case 'f': return literal("false", slot, Json(false));
      case 'n': return literal("null", slot, Json(nullptr));
      default: return number_into(slot);
    }
  }

  // Opens an array or object in `slot`, within the nesting budget.
  bool open(Json& slot, Json empty) {
    if (open_.size() >= kJsonNestingBudget) return false;
    slot = std::move(empty);
    open_.push_back(Open{&slot, true});
    return true;
  }

  bool literal(std::string_view word, Json& slot, Json value) {
    if (static_cast<size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    slot = std::move(value);
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // A number as the full parser reads it: an integer unsigned unless
  // negative, one with a fraction or an exponent the nearest double; none
  // for an integer past 64 bits, a double out of range or a leading zero.
  bool number_into(Json& slot) {
    const char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !digit(*at_)) return false;
    const char* first = at_;
    uint64_t magnitude = 0;
    bool past_64_bits = false;
    for (; at_ != end_ && digit(*at_); ++at_) {
      const uint64_t next = static_cast<uint64_t>(*at_ - '0');
      if (magnitude > (UINT64_MAX - next) / 10) past_64_bits = true;
      magnitude = magnitude * 10 + next;
    }
    if (*first == '0' && at_ - first > 1) return false;
    bool floating = false;
    if (at_ != end_ && *at_ == '.') {
      if (++at_ == end_ || !digit(*at_)) return false;
      while (at_ != end_ && digit(*at_)) ++at_;
      floating = true;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      if (++at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !digit(*at_)) return false;
      while (at_ != end_ && digit(*at_)) ++at_;
      floating = true;
    }
    if (floating) {
      double value = 0;
      const auto read = std::from_chars(start, at_, value);
      if (read.ec != std::errc() || read.ptr != at_ || !std::isfinite(value)) return false;
      slot = value;
      return true;
    }
    if (past_64_bits) return false;
    if (!negative) {
      slot = magnitude;
      return true;
    }
    constexpr uint64_t kLowest = uint64_t{1} << 63;
    if (magnitude > kLowest) return false;
    slot = magnitude == kLowest ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return true;
  }

  // Four hex digits after "\\u" at `at_` (on the "u"), or none.
  std::optional<uint32_t> hex4_after_u() {
    if (end_ - at_ < 5) return std::nullopt;
    uint32_t code = 0;
    const auto read = std::from_chars(at_ + 1, at_ + 5, code, 16);
    if (read.ec != std::errc() || read.ptr != at_ + 5) return std::nullopt;
    at_ += 5;
    return code;
  }

  // A "\\u" escape (one character, or a surrogate pair) at `at_` (on the
  // "u") appended as UTF-8; false for a lone surrogate or a fault.
  bool unicode_escape(std::string& out) {
    std::optional<uint32_t> code = hex4_after_u();
    if (!code) return false;
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      ++at_;
      const std::optional<uint32_t> low = hex4_after_u();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    } else if (*code >= 0xDC00 && *code <= 0xDFFF) {
      return false;
    }
    utf8_append(out, static_cast<char32_t>(*code));
    return true;
  }

  static bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

  // The length of the well-formed UTF-8 sequence that starts at `at_`
  // with a byte of 0x80 or more, or 0.
  size_t utf8_length() const {
    const size_t left = static_cast<size_t>(end_ - at_);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(at_[i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(byte(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
      if (left < 3 || !continuation(byte(2))) return 0;
      const unsigned char second = byte(1);
      const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
      const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
      return second >= low && second <= high ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
      if (left < 4 || !continuation(byte(2)) || !continuation(byte(3))) return 0;
      const unsigned char second = byte(1);
      const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
      return second >= low && second <= high ? 4 : 0;
    }
    return 0;
  }

  // The rest of a string after its opening quote, through the closing one.
  bool string_rest(std::string& out) {
    const char* run = at_;
    while (at_ != end_) {
      const unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        out.append(run, at_);
        ++at_;
        return true;
      }
      if (c == '\\') {
        out.append(run, at_);
        if (++at_ == end_) return false;
        if (*at_ == 'u') {
          if (!unicode_escape(out)) return false;
          run = at_;
          continue;
        }
        const std::optional<char> escaped = json_short_escape(*at_);
        if (!escaped) return false;
        out.push_back(*escaped);
        run = ++at_;
        continue;
      }
      if (c < 0x20) return false;
      if (c < 0x80) {
        ++at_;
        continue;
      }
      const size_t length = utf8_length();
      if (length == 0) return false;
      at_ += length;
    }
    return false;
  }

  const char* at_;
  const char* const end_;
  // The arrays and objects open now, the innermost last (their places do
  // not move: only the innermost one grows).
  std::vector<Open> open_;
};

}  // namespace

std::optional<Json> parse_plain_json(std::string_view text) { return PlainReader(text).read(); }

std::optional<char> json_short_escape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return std::nullopt;
  }
}

}  // namespace zarvo
