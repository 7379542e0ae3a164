// The CSS custom properties a rich post accepts: names "--rb-" followed by
// ASCII letters, digits and "-", and the CSS text of a JSON value (trimmed
// strings, numbers, booleans). Maps of them are JSON objects of strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

std::optional<std::string> css_text_of_value(const Json& value);
std::optional<std::string> css_var_name(std::string_view text);
// Adds the accepted entries of `source` (when an object) to `vars`, in key order.
void merge_css_vars(Json& vars, const Json& source);

}  // namespace zarvo
