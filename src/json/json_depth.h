// The nesting depth of a parsed JSON value, so that a caller can refuse a
// value before it writes it to a file whose reader keeps a nesting budget
// (JsonReader's 128 open arrays and objects).
#pragma once

#include <cstddef>

#include "json/json_write.h"

namespace zarvo {

// The deepest run of nested arrays and objects: 0 for a scalar, 1 for [] or
// {} or a container of scalars. Walks without recursion, so a value of any
// depth is measured without exhausting the stack.
size_t json_value_nesting(const Json& value);

}  // namespace zarvo
