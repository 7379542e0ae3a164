// Settings readers shared by the model configuration and the settings channels.
#include "ai_model_manager/settings_json.h"

namespace zarvo {

std::string trim_url_slashes(std::string_view text) {
  std::string out = trim_text(text);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::string json_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return trim_text(it->get_ref<const std::string&>());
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
