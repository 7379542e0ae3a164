// Writing JSON texts in the system's exact forms.
#include "json/json_write.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>

#include "json/json_prewritten.h"

namespace zarvo {

namespace {

// Whether any of the eight bytes of `word` is written escaped: a control
// character, a quote or a backslash (each test is exact for "any byte").
inline bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto any_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | any_zero(word ^ (kOnes * '"')) | any_zero(word ^ (kOnes * '\\'))) != 0;
}

// The length of the run of characters at the start of `text` that are
// written as they are.
inline size_t plain_prefix(std::string_view text) {
  size_t i = 0;
  while (text.size() - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word_needs_escape(word)) break;
    i += 8;
  }
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\') break;
  }
  return i;
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  size_t i = plain_prefix(text);
  if (i == text.size()) {
    // Most texts need no escape: the quotes and the text in one piece.
    const size_t at = out.size();
    out.append(text.size() + 2, '"');
    text.copy(out.data() + at + 1, text.size());
    return;
  }
  out.push_back('"');
  size_t plain = 0;  // start of the run of characters written as they are
  while (i < text.size()) {
    // Eight plain characters at a time, then the one that ends the run.
    while (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (word_needs_escape(word)) break;
      i += 8;
    }
    const size_t stop = std::min(text.size(), i + 8);
    for (; i < stop; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out.append(text, plain, i - plain);
      plain = i + 1;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
      }
    }
  }
  out.append(text, plain, text.size() - plain);
  out.push_back('"');
}

void write_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form, e.g. "2.5e-07".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  if (negative) out.push_back('-');
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      size_t int_len = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, int_len);
        out.push_back('.');
        out.append(digits, int_len, std::string::npos);
      }
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    out += std::to_string(std::abs(exponent));
  }
}

void write_json_int(std::string& out, long long value) { out += std::to_string(value); }
void write_json_uint(std::string& out, unsigned long long value) { out += std::to_string(value); }

void write_json_newline_indent(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

static void write_scalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: write_json_int(out, value.get<long long>()); break;
    case Json::value_t::number_unsigned: write_json_uint(out, value.get<unsigned long long>()); break;
    case Json::value_t::number_float: write_json_double(out, value.get<double>()); break;
    case Json::value_t::string: write_json_string(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::binary:
      if (is_prewritten_json(value)) {
        // A long text is most of what is left to write: room for it and a
        // little more, so what follows it does not copy it all again.
        std::string_view text = prewritten_json_text(value);
        if (out.capacity() - out.size() < text.size()) out.reserve(out.size() + text.size() + text.size() / 16 + 64);
        out += text;
      } else {
        out += "null";
      }
      break;
    case Json::value_t::discarded: out += "null"; break;
    default: break;
  }
}

Json with_member_order(Json object, std::span<const std::string_view> keys) {
  if (!object.is_object()) return object;
  Json::binary_t names;
  for (std::string_view key : keys) {
    names.insert(names.end(), key.begin(), key.end());
    names.push_back(0);
  }
  object[std::string(kMemberOrderKey)] = Json::binary(std::move(names));
  return object;
}

namespace {

// Calls `visit` with each member of an object in the order it is written.
template <class Visit>
void for_each_member(const Json& object, Visit&& visit) {
  auto order = object.find(kMemberOrderKey);
  if (order == object.end() || !order->is_binary() || order->get_binary().has_subtype()) {
    for (auto it = object.begin(); it != object.end(); ++it) visit(it.key(), it.value());
    return;
  }
  std::vector<std::string_view> listed;
  const Json::binary_t& names = order->get_binary();
  std::string_view rest(reinterpret_cast<const char*>(names.data()), names.size());
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    auto it = object.find(name);
    if (it == object.end() || it == order || std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
    listed.push_back(name);
    visit(it.key(), it.value());
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it == order || std::find(listed.begin(), listed.end(), it.key()) != listed.end()) continue;
    visit(it.key(), it.value());
  }
}

}  // namespace

namespace {

void write_compact(std::string& out, const Json& value) {
  if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for_each_member(value, [&](const std::string& key, const Json& member) {
      if (!first) out.push_back(',');
      first = false;
      write_json_string(out, key);
      out.push_back(':');
      write_compact(out, member);
    });
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      write_compact(out, element);
    }
    out.push_back(']');
  } else {
    write_scalar(out, value);
  }
}

// The bytes of the pre-written values among a value's own members or
// elements (an answer made of a few long parts).
size_t prewritten_member_bytes(const Json& value) {
  if (!value.is_structured()) return 0;
  size_t bytes = 0;
  for (const Json& member : value) bytes += prewritten_json_text(member).size();
  return bytes;
}

}  // namespace

void write_json_compact(std::string& out, const Json& value) {
  // Room for all the long parts at once, so that none of them is copied
  // again when the next one does not fit.
  if (const size_t parts = prewritten_member_bytes(value); parts > out.capacity() - out.size())
    out.reserve(out.size() + parts + parts / 16 + 64);
  write_compact(out, value);
}

void write_json_pretty(std::string& out, const Json& value, int depth) {
  if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for_each_member(value, [&](const std::string& key, const Json& member) {
      if (!first) out.push_back(',');
      first = false;
      write_json_newline_indent(out, depth + 1);
      write_json_string(out, key);
      out += ": ";
      write_json_pretty(out, member, depth + 1);
    });
    if (first) {
      out.push_back('}');
      return;
    }
    write_json_newline_indent(out, depth);
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    if (value.empty()) {
      out.push_back(']');
      return;
    }
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      write_json_newline_indent(out, depth + 1);
      write_json_pretty(out, element, depth + 1);
    }
    write_json_newline_indent(out, depth);
    out.push_back(']');
  } else if (is_prewritten_json(value)) {
    write_compact_text_pretty(out, prewritten_json_text(value), depth);
  } else {
    write_scalar(out, value);
  }
}

std::string json_compact_text(const Json& value) {
  std::string out;
  write_json_compact(out, value);
  return out;
}

std::string json_pretty_text(const Json& value) {
  std::string out;
  write_json_pretty(out, value, 0);
  return out;
}

}  // namespace zarvo
