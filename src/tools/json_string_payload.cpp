// Reading a `payload` text member of tool arguments as its JSON object.
#include "tools/json_string_payload.h"

#include "helpers/text_basics.h"
#include "json/json_parse.h"

namespace zarvo {

Json parse_json_string_payload(const Json& arguments) {
  Json copy = arguments;
  if (!copy.is_object()) return copy;
  auto it = copy.find("payload");
  if (it == copy.end() || !it->is_string()) return copy;
  const std::string& text = it->get_ref<const std::string&>();
  if (is_blank(text)) return copy;
  auto parsed = parse_bounded_json(text);
  if (!parsed.ok() || !parsed->is_object()) return copy;
  *it = std::move(parsed).value();
  return copy;
}

}  // namespace zarvo
