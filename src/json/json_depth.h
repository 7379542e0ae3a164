// The nesting depth of a JSON value or text, so that a caller can refuse a
// value before it writes it to a file whose reader keeps a nesting budget
// (JsonReader's 128 open arrays and objects), or a request before it parses
// it (parsing and copying recurse once per level).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// How many arrays and objects a JSON value from outside may nest: the budget
// of JsonReader (128 open arrays and objects), which requests from a page or a
// script and texts parsed by json/json_parse.h keep alike.
inline constexpr size_t kJsonNestingBudget = 128;

// The deepest run of nested arrays and objects: 0 for a scalar, 1 for [] or
// {} or a container of scalars. Walks without recursion, so a value of any
// depth is measured without exhausting the stack.
size_t json_value_nesting(const Json& value);

// The deepest run of open arrays and objects in a JSON text (0 for a scalar),
// brackets inside strings not counted. A cheap scan that validates nothing;
// it stops counting once `stop_above` is passed, so a huge text costs no more
// than needed.
size_t json_text_nesting(std::string_view text, size_t stop_above = SIZE_MAX);

}  // namespace zarvo
