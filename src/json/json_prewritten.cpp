// Pre-written JSON values: holding a compact text, laying it out pretty and
// reading it back into a tree.
#include "json/json_prewritten.h"

#include "core/utf8.h"
#include "json/json_plain_parse.h"

#include <cassert>
#include <charconv>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

// Appends text to a binary value's bytes as one block copy.
void append_bytes(Json::binary_t::container_type& bytes, std::string_view text) {
  const auto* first = reinterpret_cast<const uint8_t*>(text.data());
  bytes.insert(bytes.end(), first, first + text.size());
}

Json prewritten_of_bytes(Json::binary_t::container_type bytes) {
  return Json::binary(std::move(bytes), kPrewrittenJsonSubtype);
}

}  // namespace

Json prewritten_json_of_text(std::string_view compact_text) {
  Json::binary_t::container_type bytes;
  append_bytes(bytes, compact_text);
  return prewritten_json_of_bytes(std::move(bytes));
}

Json prewritten_json_of_bytes(Json::binary_t::container_type compact_text) {
#ifndef NDEBUG
  std::string_view text(reinterpret_cast<const char*>(compact_text.data()), compact_text.size());
  std::optional<Json> tree = read_compact_json_text(text);
  assert(tree && json_compact_text(*tree) == text && "a pre-written text is written by write_json_compact");
#endif
  return prewritten_of_bytes(std::move(compact_text));
}

Json prewritten_json(const Json& value) {
  if (is_prewritten_json(value)) return value;
  std::string text;
  write_json_compact(text, value);
  Json::binary_t::container_type bytes;
  append_bytes(bytes, text);
  return prewritten_of_bytes(std::move(bytes));
}

Json prewritten_json_array(std::span<const std::string_view> element_texts) {
  size_t size = 2 + (element_texts.empty() ? 0 : element_texts.size() - 1);
  for (std::string_view text : element_texts) size += text.size();
  Json::binary_t::container_type bytes;
  bytes.reserve(size);
  bytes.push_back('[');
  for (size_t i = 0; i < element_texts.size(); ++i) {
    if (i > 0) bytes.push_back(',');
    append_bytes(bytes, element_texts[i]);
  }
  bytes.push_back(']');
  return prewritten_json_of_bytes(std::move(bytes));
}

bool is_prewritten_json(const Json& value) {
  if (!value.is_binary()) return false;
  const Json::binary_t& bytes = value.get_binary();
  return bytes.has_subtype() && bytes.subtype() == kPrewrittenJsonSubtype;
}

std::string_view prewritten_json_text(const Json& value) {
  if (!is_prewritten_json(value)) return {};
  const Json::binary_t& bytes = value.get_binary();
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool json_holds_prewritten(const Json& value) {
  std::vector<const Json*> open{&value};
  while (!open.empty()) {
    const Json* next = open.back();
    open.pop_back();
    if (is_prewritten_json(*next)) return true;
    if (next->is_structured())
      for (const Json& inner : *next) open.push_back(&inner);
  }
  return false;
}

Json json_with_prewritten_expanded(Json value) {
  std::vector<Json*> open{&value};
  while (!open.empty()) {
    Json* next = open.back();
    open.pop_back();
    if (is_prewritten_json(*next)) {
      // Texts come from write_json_compact, which only writes what reads back.
      *next = read_compact_json_text(prewritten_json_text(*next)).value_or(Json());
      continue;
    }
    if (next->is_structured())
      for (Json& inner : *next) open.push_back(&inner);
  }
  return value;
}

namespace {

// The position just past the string that starts at `at` (its opening quote).
size_t string_end(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i + 1;
  }
  return text.size();
}

bool is_structural(char c) { return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"'; }

// An open array or object of the text being read.
struct OpenContainer {
  Json value;
  // The member whose value comes next, and the members in the text's order.
  std::string key;
  std::vector<std::string> keys;
  bool sorted = true;
};

// Reads a compact text as write_json_compact writes it: no white space, any
// bytes inside strings (the writer escapes only quotes, backslashes and
// control characters).
class CompactTextReader {
 public:
  explicit CompactTextReader(std::string_view text) : text_(text) {}

  std::optional<Json> read() {
    std::vector<OpenContainer> open;
    for (;;) {
      Json value;
      if (take('{')) {
        if (!take('}')) {
          open.push_back(OpenContainer{Json::object()});
          if (!read_key(open.back())) return std::nullopt;
          continue;
        }
        value = Json::object();
      } else if (take('[')) {
        if (!take(']')) {
          open.push_back(OpenContainer{Json::array()});
          continue;
        }
        value = Json::array();
      } else {
        std::optional<Json> scalar = read_scalar();
        if (!scalar) return std::nullopt;
        value = std::move(*scalar);
      }
      // The value is whole: it joins its container, which may end with it.
      for (;;) {
        if (open.empty()) {
          if (at_ != text_.size()) return std::nullopt;
          return value;
        }
        OpenContainer& top = open.back();
        const bool object = top.value.is_object();
        if (object) top.value.get_ref<Json::object_t&>().emplace(std::move(top.key), std::move(value));
        else top.value.get_ref<Json::array_t&>().push_back(std::move(value));
        if (take(',')) {
          if (object && !read_key(top)) return std::nullopt;
          break;
        }
        if (!take(object ? '}' : ']')) return std::nullopt;
        value = finished(std::move(top));
        open.pop_back();
      }
    }
  }

 private:
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool read_key(OpenContainer& object) {
    if (!read_string(object.key) || !take(':')) return false;
    if (!object.keys.empty() && !(object.keys.back() < object.key)) object.sorted = false;
    object.keys.push_back(object.key);
    return true;
  }

  // An object whose text lists its members out of sorted order keeps that order.
  static Json finished(OpenContainer container) {
    if (container.sorted || !container.value.is_object() || container.value.contains(kMemberOrderKey))
      return std::move(container.value);
    std::vector<std::string_view> order(container.keys.begin(), container.keys.end());
    return with_member_order(std::move(container.value), order);
  }

  std::optional<uint32_t> read_hex4() {
    if (text_.size() - at_ < 4) return std::nullopt;
    uint32_t code = 0;
    auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
    if (error != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return code;
  }

  bool read_string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    size_t plain = at_;
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (c == '"') {
        out.append(text_, plain, at_ - plain);
        ++at_;
        return true;
      }
      if (c != '\\') {
        ++at_;
        continue;
      }
      out.append(text_, plain, at_ - plain);
      if (at_ + 1 >= text_.size()) return false;
      char escaped = text_[at_ + 1];
      at_ += 2;
      if (std::optional<char> letter = json_short_escape(escaped)) {
        out.push_back(*letter);
        plain = at_;
        continue;
      }
      if (escaped != 'u') return false;
      std::optional<uint32_t> code = read_hex4();
      if (!code) return false;
      if (*code >= 0xD800 && *code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
        at_ += 2;
        std::optional<uint32_t> low = read_hex4();
        if (!low || *low < 0xDC00 || *low >= 0xE000) return false;
        *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
      }
      // A surrogate without its other half is no character.
      if (*code >= 0xD800 && *code < 0xE000) return false;
      utf8_append(out, static_cast<char32_t>(*code));
      plain = at_;
    }
    return false;
  }

  std::optional<Json> read_scalar() {
    if (at_ < text_.size() && text_[at_] == '"') {
      std::string text;
      if (!read_string(text)) return std::nullopt;
      return Json(std::move(text));
    }
    size_t start = at_;
    while (at_ < text_.size() && !is_structural(text_[at_])) ++at_;
    std::string_view word = text_.substr(start, at_ - start);
    if (word == "null") return Json(nullptr);
    if (word == "true") return Json(true);
    if (word == "false") return Json(false);
    if (word.empty()) return std::nullopt;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (word.find_first_of(".eE") == std::string_view::npos) {
      // Whole numbers as nlohmann reads them: unsigned unless negative, a
      // double once they overflow 64 bits.
      if (word.front() == '-') {
        int64_t number = 0;
        auto [end, error] = std::from_chars(first, last, number);
        if (error == std::errc() && end == last) return Json(number);
      } else {
        uint64_t number = 0;
        auto [end, error] = std::from_chars(first, last, number);
        if (error == std::errc() && end == last) return Json(number);
      }
    }
    double number = 0;
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last) return std::nullopt;
    return Json(number);
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<Json> read_compact_json_text(std::string_view compact_text) {
  return CompactTextReader(compact_text).read();
}

void write_compact_text_pretty(std::string& out, std::string_view text, int depth) {
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      size_t end = string_end(text, at);
      out.append(text, at, end - at);
      at = end;
    } else if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      out.push_back(c);
      if (at + 1 < text.size() && text[at + 1] == close) {
        out.push_back(close);
        at += 2;
        continue;
      }
      write_json_newline_indent(out, ++depth);
      ++at;
    } else if (c == '}' || c == ']') {
      write_json_newline_indent(out, --depth);
      out.push_back(c);
      ++at;
    } else if (c == ',') {
      out.push_back(',');
      write_json_newline_indent(out, depth);
      ++at;
    } else if (c == ':') {
      out += ": ";
      ++at;
    } else {
      size_t end = at;
      while (end < text.size() && !is_structural(text[end])) ++end;
      out.append(text, at, end - at);
      at = end;
    }
  }
}

}  // namespace zarvo
