#include "manuscripts/richpost_pages/richpost_vocabulary.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::string normalize_page_template(std::string_view name) {
  std::string trimmed = trim_text(name);
  for (const char* known : {"cover", "ending", "text-stack", "quote", "text-image", "image-focus"}) {
    if (trimmed == known) return trimmed;
  }
  return "text-stack";
}

std::string normalize_page_template_value(const Json& value) {
  return value.is_string() ? normalize_page_template(value.get_ref<const std::string&>()) : "text-stack";
}

std::string default_master_for_template(std::string_view page_template) {
  if (page_template == "cover" || page_template == "ending") return std::string(page_template);
  return "body";
}

std::string page_role(std::string_view master, std::string_view page_template) {
  if (master == "cover" || master == "body" || master == "ending") return std::string(master);
  return default_master_for_template(normalize_page_template(page_template));
}

}  // namespace zarvo
