// How deeply a request from a page or a script may nest, checked on its text
// before it is parsed: parsing and copying a JSON value recurse once per
// level, so a line of a few hundred kilobytes could otherwise exhaust the
// stack before any command sees it.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

// The payload budget the JSON reader keeps (128 open arrays and objects) plus
// the request's own levels around it: the request object and its "args".
inline constexpr int kMaxRequestNesting = 128 + 2;

// The deepest run of open arrays and objects in `text`, brackets inside
// strings not counted. Stops counting once `stop_above` is passed; the text
// need not be valid JSON.
int json_text_nesting(std::string_view text, int stop_above);

// The refusal for a request nested deeper than the limit.
std::string request_too_deep_text();

}  // namespace zarvo
