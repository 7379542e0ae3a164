// How deeply a request from a page or a script may nest, checked on its text
// before it is parsed: parsing and copying a JSON value recurse once per
// level, so a line of a few hundred kilobytes could otherwise exhaust the
// stack before any command sees it.
#pragma once

#include <cstddef>
#include <string>

#include "json/json_depth.h"

namespace zarvo {

// The payload budget the JSON reader keeps (128 open arrays and objects) plus
// the request's own levels around it: the request object and its "args".
// The text is measured with json_text_nesting (json/json_depth.h).
inline constexpr size_t kMaxRequestNesting = kJsonNestingBudget + 2;

// The refusal for a request nested deeper than the limit.
std::string request_too_deep_text();

}  // namespace zarvo
