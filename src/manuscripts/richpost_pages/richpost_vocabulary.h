// The words a rich post's pages share: the six page templates with their
// default masters and roles. The CSS-variable rules are in
// manuscripts/richpost_css_vars.h and the names of masters, zones and role
// entries are slugs (manuscripts/richpost_slug.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"
#include "manuscripts/richpost_css_vars.h"

namespace zarvo {

// "cover", "ending", "text-stack", "quote", "text-image" or "image-focus";
// any other value (or none) is "text-stack".
std::string normalize_page_template_value(const Json& value);
std::string normalize_page_template(std::string_view name);
std::string default_master_for_template(std::string_view page_template);
// The master when it is "cover", "body" or "ending", else the template's role.
std::string page_role(std::string_view master, std::string_view page_template);

}  // namespace zarvo
