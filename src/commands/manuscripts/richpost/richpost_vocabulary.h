// The words a rich post's pages share: the six page templates with their
// default masters and roles, and the rules for CSS custom properties
// ("--rb-" names only) and the CSS text of a JSON value. Names of masters,
// zones and role entries are slugs (manuscripts/richpost_slug.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// "cover", "ending", "text-stack", "quote", "text-image" or "image-focus";
// any other value (or none) is "text-stack".
std::string normalize_page_template_value(const Json& value);
std::string normalize_page_template(std::string_view name);
std::string default_master_for_template(std::string_view page_template);
// The master when it is "cover", "body" or "ending", else the template's role.
std::string page_role(std::string_view master, std::string_view page_template);

std::optional<std::string> css_text_of_value(const Json& value);
std::optional<std::string> css_var_name(std::string_view text);
// Adds the accepted entries of `source` (when an object) to `vars`, in key order.
void merge_css_vars(Json& vars, const Json& source);

}  // namespace zarvo
