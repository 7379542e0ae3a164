// Long texts of echoed values cut to an excerpt.
#include "helpers/echo_bounds.h"

#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"

namespace zarvo {

Json with_long_texts_cut(const Json& value, ImageDataUrls images, size_t max_bytes) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() <= max_bytes) return value;
    if (images == ImageDataUrls::KeepWhole && text_ascii_lower(text.substr(0, 11)) == "data:image/") return value;
    return output_excerpt(text, max_bytes);
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(with_long_texts_cut(item, images, max_bytes));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      out[it.key()] = with_long_texts_cut(it.value(), images, max_bytes);
    return out;
  }
  return value;
}

}  // namespace zarvo
