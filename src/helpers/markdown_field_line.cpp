// Rendering a labelled value as a Markdown list line.
#include "helpers/markdown_field_line.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> markdown_field_line(std::string_view label, const Json& value) {
  std::string text;
  if (value.is_array()) {
    for (const auto& element : value) {
      if (!element.is_string()) continue;
      std::string piece = trim_text(element.get_ref<const std::string&>());
      if (piece.empty()) continue;
      if (!text.empty()) text += "、";
      text += piece;
    }
  } else if (value.is_string()) {
    text = trim_text(value.get_ref<const std::string&>());
  } else {
    return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  return "- **" + std::string(label) + "：** " + text;
}

}  // namespace zarvo
