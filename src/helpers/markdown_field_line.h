// One labelled value as a Markdown list line, "- **<label>：** <value>",
// for texts built from a record's fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// A string trimmed, or an array's non-blank strings trimmed and joined with
// "、"; nothing for any other value or when that leaves nothing.
std::optional<std::string> markdown_field_line(std::string_view label, const Json& value);

}  // namespace zarvo
