// Tool arguments whose `payload` member arrives as JSON text: the text is
// read as the object it holds, so the operations behind a tool see one shape.
#pragma once

#include "json/json_write.h"

namespace zarvo {

// A copy of `arguments` with a non-blank `payload` text that parses to an
// object replaced by that object; every other input is copied unchanged.
Json parse_json_string_payload(const Json& arguments);

}  // namespace zarvo
