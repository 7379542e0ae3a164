// The pull reader over JSON text.
#include "json/json_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/utf8.h"
#include "core/value_excerpt.h"

namespace zarvo {

namespace {

bool is_ws(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the run of bytes at `p` that a string holds as they are:
// none is the closing quote, a backslash or a control character. Eight bytes
// are looked at a time.
size_t plain_string_run(const char* p, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t quote = w ^ (kOnes * '"');
    const uint64_t slash = w ^ (kOnes * '\\');
    // A byte below 0x20, or equal to one of the two: its high bit is set in
    // the (w - k) & ~w form (the usual zero-byte test).
    const uint64_t special = ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w);
    if (special & kHigh) break;
  }
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '"' || c == '\\' || c < 0x20) break;
  }
  return i;
}

}  // namespace

void JsonReader::skip_ws() {
  while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

int JsonReader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return -1;
  return static_cast<unsigned char>(text_[pos_]);
}

JsonPeek JsonReader::peek_kind() {
  int c = peek();
  switch (c) {
    case -1: return JsonPeek::End;
    case 'n': return JsonPeek::Null;
    case 't': return JsonPeek::True;
    case 'f': return JsonPeek::False;
    case '"': return JsonPeek::String;
    case '[': return JsonPeek::Array;
    case '{': return JsonPeek::Object;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return JsonPeek::Number;
      return JsonPeek::Invalid;
  }
}

Error JsonReader::error_at(size_t pos, std::string_view message) const {
  size_t line = 1, column = 0;
  for (size_t i = 0; i < pos && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  std::string text(message);
  text += " at line " + std::to_string(line) + " column " + std::to_string(column);
  return Error{std::move(text)};
}

Error JsonReader::error(std::string_view message) const { return error_at(pos_, message); }
Error JsonReader::peek_error(std::string_view message) const {
  return error_at(pos_ < text_.size() ? pos_ + 1 : pos_, message);
}

Status JsonReader::enter() {
  if (--remaining_depth_ <= 0) {
    ++remaining_depth_;
    return error("recursion limit exceeded");
  }
  return ok_status();
}

Status JsonReader::read_literal(std::string_view word) {
  for (char expected : word) {
    if (pos_ >= text_.size()) return error("EOF while parsing a value");
    if (text_[pos_] != expected) return peek_error("expected ident");
    ++pos_;
  }
  return ok_status();
}

Status JsonReader::parse_string_into(std::string* out) {
  // pos_ is at the opening quote.
  ++pos_;
  while (true) {
    // The bytes up to the next quote, backslash or control character are
    // taken in one piece.
    const size_t run = plain_string_run(text_.data() + pos_, text_.size() - pos_);
    if (out && run > 0) out->append(text_.data() + pos_, run);
    pos_ += run;
    if (pos_ >= text_.size()) return error("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return ok_status();
    }
    if (c < 0x20) {
      ++pos_;
      return error("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c != '\\') {
      if (out) out->push_back(static_cast<char>(c));
      ++pos_;
      continue;
    }
    ++pos_;
    if (pos_ >= text_.size()) return error("EOF while parsing a string");
    char e = text_[pos_++];
    switch (e) {
      case '"':
        if (out) out->push_back('"');
        break;
      case '\\':
        if (out) out->push_back('\\');
        break;
      case '/':
        if (out) out->push_back('/');
        break;
      case 'b':
        if (out) out->push_back('\b');
        break;
      case 'f':
        if (out) out->push_back('\f');
        break;
      case 'n':
        if (out) out->push_back('\n');
        break;
      case 'r':
        if (out) out->push_back('\r');
        break;
      case 't':
        if (out) out->push_back('\t');
        break;
      case 'u': {
        auto hex4 = [&](uint32_t& value) -> Status {
          value = 0;
          for (int i = 0; i < 4; ++i) {
            if (pos_ >= text_.size()) return error("EOF while parsing a string");
            char h = text_[pos_++];
            value <<= 4;
            if (h >= '0' && h <= '9') value |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') value |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') value |= static_cast<uint32_t>(h - 'A' + 10);
            else return error("invalid escape");
          }
          return ok_status();
        };
        uint32_t cp = 0;
        ZARVO_TRY_STATUS(hex4(cp));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
            pos_ += 2;
            uint32_t low = 0;
            ZARVO_TRY_STATUS(hex4(low));
            if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            return error("lone leading surrogate in hex escape");
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return error("lone leading surrogate in hex escape");
        }
        if (out) utf8_append(*out, cp);
        break;
      }
      default: return error("invalid escape");
    }
  }
}

Result<std::string> JsonReader::read_string() {
  std::string out;
  ZARVO_TRY_STATUS(parse_string_into(&out));
  return out;
}

Status JsonReader::read_string_into(std::string& out) {
  out.clear();
  return parse_string_into(&out);
}

Status JsonReader::skip_string() { return parse_string_into(nullptr); }

Status JsonReader::skip_number() {
  auto r = read_number();
  if (!r.ok()) return std::move(r).take_error();
  return ok_status();
}

Result<JsonNumber> JsonReader::read_number() {
  size_t start = pos_;
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  if (pos_ >= text_.size()) return error("EOF while parsing a value");
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') return peek_error("invalid number");
  } else if (text_[pos_] >= '1' && text_[pos_] <= '9') {
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
  } else {
    return peek_error("invalid number");
  }
  bool is_float = false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == digits) return pos_ >= text_.size() ? error("EOF while parsing a value") : peek_error("invalid number");
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == digits) return pos_ >= text_.size() ? error("EOF while parsing a value") : peek_error("invalid number");
  }
  std::string_view literal = text_.substr(start, pos_ - start);
  JsonNumber n;
  if (!is_float) {
    if (literal[0] == '-') {
      int64_t v = 0;
      auto res = std::from_chars(literal.data(), literal.data() + literal.size(), v);
      if (res.ec == std::errc()) {
        n.kind = JsonNumber::Kind::Signed;
        n.i = v;
        return n;
      }
    } else {
      uint64_t v = 0;
      auto res = std::from_chars(literal.data(), literal.data() + literal.size(), v);
      if (res.ec == std::errc()) {
        if (v <= static_cast<uint64_t>(INT64_MAX)) {
          n.kind = JsonNumber::Kind::Signed;
          n.i = static_cast<int64_t>(v);
        } else {
          n.kind = JsonNumber::Kind::Unsigned;
          n.u = v;
        }
        return n;
      }
    }
  }
  std::string copy(literal);
  errno = 0;
  double f = std::strtod(copy.c_str(), nullptr);
  if (errno == ERANGE && (f == HUGE_VAL || f == -HUGE_VAL)) return error("number out of range");
  n.kind = JsonNumber::Kind::Float;
  n.f = f;
  return n;
}

std::string JsonReader::describe_number(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::Signed: return "integer `" + std::to_string(n.i) + "`";
    case JsonNumber::Kind::Unsigned: return "integer `" + std::to_string(n.u) + "`";
    case JsonNumber::Kind::Float: {
      std::string out = "floating point `";
      write_json_double(out, n.f);
      out += "`";
      return out;
    }
  }
  return "number";
}

Status JsonReader::skip_value() {
  // Iterative, so a skipped value of any depth neither recurses nor uses the
  // budget. The stack holds the open brackets.
  std::vector<char> stack;
  while (true) {
    int c = peek();
    if (c < 0) return error("EOF while parsing a value");
    switch (c) {
      case '"': ZARVO_TRY_STATUS(skip_string()); break;
      case 'n': ZARVO_TRY_STATUS(read_literal("null")); break;
      case 't': ZARVO_TRY_STATUS(read_literal("true")); break;
      case 'f': ZARVO_TRY_STATUS(read_literal("false")); break;
      case '[': {
        ++pos_;
        int d = peek();
        if (d == ']') {
          ++pos_;
          break;
        }
        stack.push_back('[');
        continue;
      }
      case '{': {
        ++pos_;
        int d = peek();
        if (d == '}') {
          ++pos_;
          break;
        }
        if (d != '"') return d < 0 ? error("EOF while parsing an object") : peek_error("key must be a string");
        ZARVO_TRY_STATUS(skip_string());
        ZARVO_TRY_STATUS(expect_colon());
        stack.push_back('{');
        continue;
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          ZARVO_TRY_STATUS(skip_number());
          break;
        }
        return peek_error("expected value");
    }
    // A value was completed; close containers as they end.
    while (true) {
      if (stack.empty()) return ok_status();
      int d = peek();
      char open = stack.back();
      if (d == ',') {
        ++pos_;
        if (open == '{') {
          int k = peek();
          if (k == '}') return peek_error("trailing comma");
          if (k != '"') return k < 0 ? error("EOF while parsing an object") : peek_error("key must be a string");
          ZARVO_TRY_STATUS(skip_string());
          ZARVO_TRY_STATUS(expect_colon());
        } else {
          if (peek() == ']') return peek_error("trailing comma");
        }
        break;  // next value
      }
      if ((open == '[' && d == ']') || (open == '{' && d == '}')) {
        ++pos_;
        stack.pop_back();
        continue;
      }
      if (d < 0) return error(open == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      return peek_error(open == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
    }
  }
}

Result<Json> JsonReader::read_value() {
  int c = peek();
  if (c < 0) return error("EOF while parsing a value");
  switch (c) {
    case 'n': ZARVO_TRY_STATUS(read_literal("null")); return Json(nullptr);
    case 't': ZARVO_TRY_STATUS(read_literal("true")); return Json(true);
    case 'f': ZARVO_TRY_STATUS(read_literal("false")); return Json(false);
    case '"': {
      ZARVO_TRY_ASSIGN(std::string s, read_string());
      return Json(std::move(s));
    }
    case '[': {
      ++pos_;
      ZARVO_TRY_STATUS(enter());
      Json array = Json::array();
      bool first = true;
      while (true) {
        auto more = next_element(first);
        if (!more.ok()) {
          leave();
          return std::move(more).take_error();
        }
        if (!*more) break;
        first = false;
        auto element = read_value();
        if (!element.ok()) {
          leave();
          return std::move(element).take_error();
        }
        array.push_back(std::move(*element));
      }
      leave();
      ++pos_;  // ']'
      return array;
    }
    case '{': {
      ++pos_;
      ZARVO_TRY_STATUS(enter());
      Json object = Json::object();
      bool first = true;
      std::string key;
      while (true) {
        auto more = next_key(first, key);
        if (!more.ok()) {
          leave();
          return std::move(more).take_error();
        }
        if (!*more) break;
        first = false;
        auto colon = expect_colon();
        if (!colon.ok()) {
          leave();
          return std::move(colon).take_error();
        }
        auto element = read_value();
        if (!element.ok()) {
          leave();
          return std::move(element).take_error();
        }
        object[key] = std::move(*element);
      }
      leave();
      ++pos_;  // '}'
      return object;
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        ZARVO_TRY_ASSIGN(JsonNumber n, read_number());
        switch (n.kind) {
          case JsonNumber::Kind::Signed: return Json(n.i);
          case JsonNumber::Kind::Unsigned: return Json(n.u);
          case JsonNumber::Kind::Float: return Json(n.f);
        }
      }
      return peek_error("expected value");
  }
}

Result<bool> JsonReader::next_key(bool first, std::string& key) {
  std::string_view view;
  std::string scratch;
  ZARVO_TRY_ASSIGN(bool more, next_key_view(first, view, scratch));
  if (more) key.assign(view);
  return more;
}

Result<bool> JsonReader::next_key_view(bool first, std::string_view& key, std::string& scratch) {
  int c = peek();
  if (c == '}') return false;
  if (!first) {
    if (c == ',') {
      ++pos_;
      c = peek();
      if (c == '}') return peek_error("trailing comma");
    } else if (c < 0) {
      return error("EOF while parsing an object");
    } else {
      return peek_error("expected `,` or `}`");
    }
  }
  if (c < 0) return error("EOF while parsing an object");
  if (c != '"') return peek_error("key must be a string");
  const size_t start = pos_ + 1;
  const size_t run = plain_string_run(text_.data() + start, text_.size() - start);
  if (start + run < text_.size() && text_[start + run] == '"') {
    key = text_.substr(start, run);
    pos_ = start + run + 1;
    return true;
  }
  ZARVO_TRY_STATUS(read_string_into(scratch));
  key = scratch;
  return true;
}

Status JsonReader::expect_colon() {
  int c = peek();
  if (c == ':') {
    ++pos_;
    return ok_status();
  }
  if (c < 0) return error("EOF while parsing an object");
  return peek_error("expected `:`");
}

Result<bool> JsonReader::next_element(bool first) {
  int c = peek();
  if (c == ']') return false;
  if (!first) {
    if (c == ',') {
      ++pos_;
      c = peek();
      if (c == ']') return peek_error("trailing comma");
    } else if (c < 0) {
      return error("EOF while parsing a list");
    } else {
      return peek_error("expected `,` or `]`");
    }
  }
  if (c < 0) return error("EOF while parsing a list");
  return true;
}

Status JsonReader::end_array() {
  int c = peek();
  if (c == ']') {
    ++pos_;
    return ok_status();
  }
  if (c == ',') {
    ++pos_;
    if (peek() == ']') return peek_error("trailing comma");
    return error("trailing characters");
  }
  if (c < 0) return error("EOF while parsing a list");
  return peek_error("trailing characters");
}

Status JsonReader::end_object() {
  int c = peek();
  if (c == '}') {
    ++pos_;
    return ok_status();
  }
  if (c == ',') return peek_error("trailing comma");
  if (c < 0) return error("EOF while parsing an object");
  return peek_error("trailing characters");
}

Status JsonReader::expect_end() {
  if (peek() >= 0) return peek_error("trailing characters");
  return ok_status();
}

Error JsonReader::invalid_type(std::string_view expected) {
  std::string found;
  size_t before = pos_;
  switch (peek_kind()) {
    case JsonPeek::End: return error("EOF while parsing a value");
    case JsonPeek::Invalid: return peek_error("expected value");
    case JsonPeek::Null:
      if (auto s = read_literal("null"); !s.ok()) return std::move(s).take_error();
      found = "null";
      break;
    case JsonPeek::True:
      if (auto s = read_literal("true"); !s.ok()) return std::move(s).take_error();
      found = "boolean `true`";
      break;
    case JsonPeek::False:
      if (auto s = read_literal("false"); !s.ok()) return std::move(s).take_error();
      found = "boolean `false`";
      break;
    case JsonPeek::Number: {
      auto n = read_number();
      if (!n.ok()) return std::move(n).take_error();
      found = describe_number(*n);
      break;
    }
    case JsonPeek::String: {
      auto s = read_string();
      if (!s.ok()) return std::move(s).take_error();
      found = "string ";
      write_json_string(found, value_excerpt(*s));
      break;
    }
    case JsonPeek::Array:
      found = "sequence";
      pos_ = before;
      return peek_error("invalid type: sequence, expected " + std::string(expected));
    case JsonPeek::Object: found = "map"; return peek_error("invalid type: map, expected " + std::string(expected));
  }
  return error("invalid type: " + found + ", expected " + std::string(expected));
}

namespace {

// The run of spaces and tabs at `from`.
std::string_view indent_at(std::string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return text.substr(from, end - from);
}

size_t find_bytes(std::string_view text, size_t from, std::string_view needle) {
  if (from >= text.size()) return std::string_view::npos;
  const void* at = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

}  // namespace

std::vector<size_t> json_list_piece_cuts(std::string_view text, size_t list_start, size_t min_piece_bytes,
                                         size_t max_pieces) {
  std::vector<size_t> cuts;
  if (list_start == 0 || list_start > text.size() || max_pieces < 2 || min_piece_bytes == 0) return cuts;
  // The indentation of the line the list opens on, and of its elements.
  const size_t line = text.rfind('\n', list_start - 1);
  if (line == std::string_view::npos) return cuts;
  const std::string_view outer = indent_at(text, line + 1);
  size_t first = list_start;
  while (first < text.size() && is_ws(static_cast<unsigned char>(text[first]))) ++first;
  const size_t element_line = text.rfind('\n', first == 0 ? 0 : first - 1);
  if (first >= text.size() || text[first] != '{' || element_line == std::string_view::npos || element_line < list_start)
    return cuts;
  const std::string_view indent = text.substr(element_line + 1, first - element_line - 1);
  if (indent.size() <= outer.size() || indent_at(text, element_line + 1).size() != indent.size()) return cuts;
  // Strings hold no line breaks, so the first line at the list's own
  // indentation that starts with ']' closes it (']' is rare in such a text:
  // looked for alone, then its line checked).
  size_t end = std::string_view::npos;
  for (size_t from = first; from < text.size();) {
    const void* hit = std::memchr(text.data() + from, ']', text.size() - from);
    if (!hit) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    from = at + 1;
    if (at > outer.size() && text[at - outer.size() - 1] == '\n' &&
        text.substr(at - outer.size(), outer.size()) == outer) {
      end = at - outer.size() - 1;
      break;
    }
  }
  if (end == std::string_view::npos) return cuts;
  const size_t span = end - first;
  const size_t pieces = std::min(max_pieces, span / min_piece_bytes);
  if (pieces < 2) return cuts;
  // "},<line break><indent>{" with the '}' at the start of its line: the end
  // of one element and the start of the next.
  const std::string between = ",\n" + std::string(indent) + "{";
  size_t from = first;
  for (size_t k = 1; k < pieces; ++k) {
    from = std::max(from, first + k * (span / pieces));
    while (true) {
      const size_t at = find_bytes(text, from, between);
      if (at == std::string_view::npos || at >= end) return cuts;
      from = at + 1;
      const size_t close = at - 1;
      if (close > indent.size() && text[close] == '}' && text[close - indent.size() - 1] == '\n' &&
          text.substr(close - indent.size(), indent.size()) == indent) {
        cuts.push_back(at);
        break;
      }
    }
  }
  return cuts;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<long long>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<unsigned long long>()) + "`";
    case Json::value_t::number_float: {
      std::string out = "floating point `";
      write_json_double(out, value.get<double>());
      return out + "`";
    }
    case Json::value_t::string: {
      std::string out = "string ";
      write_json_string(out, value_excerpt(value.get_ref<const std::string&>()));
      return out;
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace zarvo
