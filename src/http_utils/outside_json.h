// JSON text that arrives from outside the process (a model's answer, a
// server-sent event, a service's body), read without exceptions. A failure
// carries the parser's own message, so the texts callers build from it stay
// the ones the parser has always given.
#pragma once

#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The whole text as one JSON value (trailing bytes other than white space
// refuse it), or the parser's message.
Result<Json> parse_outside_json(std::string_view text);

}  // namespace zarvo
