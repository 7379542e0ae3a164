// Settings readers shared by the model configuration and the settings channels.
#include "ai_model_manager/settings_json.h"

namespace zarvo {

namespace {

// Length of a Unicode white space character starting at `pos` (0 when none).
size_t blank_length_at(std::string_view text, size_t pos) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  std::string_view rest = text.substr(pos);
  for (std::string_view blank : {"\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe3\x80\x80", "\xe2\x80\xa8",
                                 "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f"}) {
    if (rest.substr(0, blank.size()) == blank) return blank.size();
  }
  if (rest.size() >= 3 && c == 0xe2 && static_cast<unsigned char>(rest[1]) == 0x80) {
    unsigned char d = static_cast<unsigned char>(rest[2]);
    if (d >= 0x80 && d <= 0x8a) return 3;
  }
  return 0;
}

}  // namespace

std::string trim_blank(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end) {
    size_t n = blank_length_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    size_t n = 0;
    for (size_t len = 1; len <= 3 && len <= end - begin && n == 0; ++len) {
      if (blank_length_at(text, end - len) == len) n = len;
    }
    if (n == 0) break;
    end -= n;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool has_prefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool has_suffix(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string trim_url_slashes(std::string_view text) {
  std::string out = trim_blank(text);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::string json_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return trim_blank(it->get_ref<const std::string&>());
}

std::optional<std::string> json_nonblank_text(const Json& object, std::string_view key) {
  std::string text = json_text(object, key);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string json_str_camel_or_snake(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  if (object.contains(key)) return json_text(object, key);
  std::string snake;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      snake += '_';
      snake += static_cast<char>(c - 'A' + 'a');
    } else {
      snake += c;
    }
  }
  return json_text(object, snake);
}

std::optional<Json> parse_json_text(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> parse_json_setting(const Json& settings, std::string_view key) {
  std::string text = json_text(settings, key);
  if (text.empty()) return std::nullopt;
  return parse_json_text(text);
}

}  // namespace zarvo
