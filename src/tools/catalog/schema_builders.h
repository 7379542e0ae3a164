// The small builders every tool and action schema is made of: string,
// boolean and integer properties, closed object schemas, the result envelope
// and the two schemas action rows name directly (no input; free object data).
// Each call returns a new JSON value the caller owns; none can fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// (property name, property schema) pairs, in the caller's order.
using SchemaPropertyList = std::vector<std::pair<std::string_view, Json>>;

// {"type": "string", "description": description}; the description is
// written even when empty.
Json schema_string_property(std::string_view description);
// {"type": "boolean", "description": description}.
Json schema_boolean_property(std::string_view description);
// {"type": "integer", "description", "minimum", "maximum"}: both bounds are
// always written as JSON integers; minimum may be negative.
Json schema_integer_property(std::string_view description, std::int64_t minimum, std::uint64_t maximum);

// A closed object schema: "type" "object", "description" only when given and
// not blank (the untrimmed text is kept), "properties" always (a later pair
// of the same name wins), "required" only when not empty, and
// "additionalProperties" false.
Json schema_object(const SchemaPropertyList& properties, const std::vector<std::string_view>& required,
                   std::optional<std::string_view> description = std::nullopt);

// The declared shape of a successful action result: ok and action required,
// data as given.
Json result_envelope_schema(Json data_schema);

// {"type": "object", "properties": {}, "additionalProperties": false}.
Json empty_input_schema();
// The result envelope around a free object ({"type": "object",
// "additionalProperties": true}).
Json object_result_schema();

}  // namespace zarvo
