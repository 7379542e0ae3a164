#include "manuscripts/richpost_css_vars.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> css_text_of_value(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) return value.dump();
  if (value.is_string()) {
    std::string text = trim_text(value.get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> css_var_name(std::string_view text) {
  std::string name = trim_text(text);
  if (name.size() < 5 || name.rfind("--rb-", 0) != 0) return std::nullopt;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return std::nullopt;
  }
  return name;
}

void merge_css_vars(Json& vars, const Json& source) {
  if (!source.is_object()) return;
  if (!vars.is_object()) vars = Json::object();
  for (const auto& [key, value] : source.items()) {
    auto name = css_var_name(key);
    auto text = css_text_of_value(value);
    if (name && text) vars[*name] = *text;
  }
}

}  // namespace zarvo
