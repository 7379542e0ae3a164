// Parsing JSON text that comes from outside the process: a service's reply, a
// model's stream, a column of an older database, a file. Such text is bounded
// before it is trusted: it may nest at most kJsonNestingBudget arrays and
// objects, the budget requests from a page or a script keep, so every later
// walk of the value (copies, comparisons, redaction, writing) stays shallow
// whatever the text held. Parsing itself never recurses and never throws.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_depth.h"
#include "json/json_write.h"

namespace zarvo {

// The whole text as one JSON value (white space around it allowed, anything
// else after it refuses it), or an error text: the parser's own message for a
// malformed text, json_too_deep_text() for one nested deeper than the budget.
Result<Json> parse_bounded_json(std::string_view text);

// The refusal of a text nested deeper than kJsonNestingBudget.
std::string json_too_deep_text();

}  // namespace zarvo
