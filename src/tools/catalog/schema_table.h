// Schemas declared as constant tables of rows, and the one interpreter that
// turns a row into its JSON Schema through the shared builders. A schema's
// texts, bounds and enums are written once, in its table; nothing assembles
// schema JSON by hand.
//
// Declaring a schema (a sketch; see schemas/*.cpp for real ones):
//
//   constexpr std::string_view kKinds[] = {"post", "article"};
//   constexpr SchemaRow kCreateProject[] = {
//       required_row(enum_row("kind", kKinds)),
//       required_row(string_row("title", "User-visible manuscript title.")),
//       string_row("parent", "Optional workspace subdirectory under manuscripts/."),
//   };
//   Json manuscripts_create_project_input_schema() { return build_input_schema(kCreateProject); }
//
// A row of kind Object with `additional` Closed goes through schema_object
// ("properties" always, "required" from the rows flagged required, in row
// order); any other object row is written in place, with "properties" only
// when it has rows. A description left empty is not written.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/json_write.h"

namespace zarvo {

enum class SchemaKind : std::uint8_t {
  String,
  Boolean,
  Integer,
  Number,
  Array,
  Object,
  // The schema comes from a builder (`shared` or, with the row's
  // description, `described`).
  Shared,
};

// A numeric bound that keeps its JSON kind: bound(5) is written "5",
// bound(2.0) is written "2.0".
struct SchemaBound {
  enum class Kind : std::uint8_t { None, Integer, Float };
  Kind kind = Kind::None;
  std::int64_t integer = 0;
  double real = 0.0;
};
constexpr SchemaBound bound(std::int64_t value) { return {SchemaBound::Kind::Integer, value, 0.0}; }
constexpr SchemaBound bound(int value) { return bound(static_cast<std::int64_t>(value)); }
constexpr SchemaBound bound(double value) { return {SchemaBound::Kind::Float, 0, value}; }

// What an object row says about keys it does not list.
enum class ExtraKeys : std::uint8_t {
  Unstated,  // no "additionalProperties" key: {"type": "object"}
  Open,      // true
  Closed,    // false (built through schema_object)
  Strings,   // {"type": "string"}: any key, string values
};

struct SchemaRow {
  std::string_view name;  // property name; unused for array items and top levels
  SchemaKind kind = SchemaKind::String;
  std::string_view description;
  bool required = false;
  SchemaBound minimum;
  SchemaBound maximum;
  std::span<const std::string_view> enum_values;
  // Array: the item schema and the item count bounds (negative: none).
  const SchemaRow* items = nullptr;
  std::int64_t min_items = -1;
  std::int64_t max_items = -1;
  // Object: the property rows and the rule for other keys.
  std::span<const SchemaRow> properties;
  ExtraKeys additional = ExtraKeys::Unstated;
  // Shared: a builder of the whole property schema.
  Json (*shared)() = nullptr;
  Json (*described)(std::string_view description) = nullptr;
};

// The JSON Schema a row describes; a new value on every call.
Json build_schema(const SchemaRow& row);

// An action input: a closed object (through schema_object) of these
// properties, with its description when given.
Json build_input_schema(std::span<const SchemaRow> properties, std::string_view description = {});

// The declared result of an action: the result envelope around an open data
// object ("additionalProperties" true) of these properties.
Json build_result_schema(std::span<const SchemaRow> data_properties);

// A string enum schema of `values` whose "description" is written even when
// empty (the shape of the shared enum builders that take a description).
Json build_enum_schema(std::span<const std::string_view> values, std::string_view description);

// ---- Row shorthands for the common shapes ----
// (Rows are built member by member so that omitted members keep their
// defaults without designated-initializer warnings.)

// {"type": "string"} plus "description" when given.
constexpr SchemaRow string_row(std::string_view name, std::string_view description = {}) {
  SchemaRow row;
  row.name = name;
  row.description = description;
  return row;
}
constexpr SchemaRow boolean_row(std::string_view name, std::string_view description = {}) {
  SchemaRow row = string_row(name, description);
  row.kind = SchemaKind::Boolean;
  return row;
}
// An integer with both bounds (the shape of schema_integer_property).
constexpr SchemaRow integer_row(std::string_view name, std::string_view description, std::int64_t minimum,
                                std::int64_t maximum) {
  SchemaRow row = string_row(name, description);
  row.kind = SchemaKind::Integer;
  row.minimum = bound(minimum);
  row.maximum = bound(maximum);
  return row;
}
// A bare {"type": "integer"}.
constexpr SchemaRow integer_row(std::string_view name) {
  SchemaRow row = string_row(name);
  row.kind = SchemaKind::Integer;
  return row;
}
// An integer with only the bounds given (none, one or both), described or not.
constexpr SchemaRow integer_row(std::string_view name, SchemaBound minimum, SchemaBound maximum = {},
                                std::string_view description = {}) {
  SchemaRow row = integer_row(name);
  row.description = description;
  row.minimum = minimum;
  row.maximum = maximum;
  return row;
}
// A number with optional bounds of either kind.
constexpr SchemaRow number_row(std::string_view name, SchemaBound minimum = {}, SchemaBound maximum = {},
                               std::string_view description = {}) {
  SchemaRow row = string_row(name, description);
  row.kind = SchemaKind::Number;
  row.minimum = minimum;
  row.maximum = maximum;
  return row;
}
// A string limited to `values`, in their order.
constexpr SchemaRow enum_row(std::string_view name, std::span<const std::string_view> values,
                             std::string_view description = {}) {
  SchemaRow row = string_row(name, description);
  row.enum_values = values;
  return row;
}
// An array of `items` with optional item-count bounds.
constexpr SchemaRow array_row(std::string_view name, const SchemaRow& items, std::string_view description = {},
                              std::int64_t min_items = -1, std::int64_t max_items = -1) {
  SchemaRow row = string_row(name, description);
  row.kind = SchemaKind::Array;
  row.items = &items;
  row.min_items = min_items;
  row.max_items = max_items;
  return row;
}
// An object with property rows (possibly none) and its rule for other keys.
constexpr SchemaRow object_row(std::string_view name, std::span<const SchemaRow> properties, ExtraKeys additional,
                               std::string_view description = {}) {
  SchemaRow row = string_row(name, description);
  row.kind = SchemaKind::Object;
  row.properties = properties;
  row.additional = additional;
  return row;
}
// A bare {"type": "object"}.
constexpr SchemaRow plain_object_row(std::string_view name) { return object_row(name, {}, ExtraKeys::Unstated); }
// {"type": "object", "additionalProperties": true} plus its description.
constexpr SchemaRow open_object_row(std::string_view name, std::string_view description = {}) {
  return object_row(name, {}, ExtraKeys::Open, description);
}
// The top level of an action input: closed, through schema_object.
constexpr SchemaRow input_object_row(std::span<const SchemaRow> properties, std::string_view description = {}) {
  return object_row({}, properties, ExtraKeys::Closed, description);
}
// A property whose whole schema a shared builder makes, taken as it is.
constexpr SchemaRow shared_row(std::string_view name, Json (*builder)()) {
  SchemaRow row = string_row(name);
  row.kind = SchemaKind::Shared;
  row.shared = builder;
  return row;
}
// A property made by a shared builder that takes the description.
constexpr SchemaRow described_row(std::string_view name, Json (*builder)(std::string_view),
                                  std::string_view description) {
  SchemaRow row = string_row(name, description);
  row.kind = SchemaKind::Shared;
  row.described = builder;
  return row;
}
// The same row, listed in its object's "required" (in row order).
constexpr SchemaRow required_row(SchemaRow row) {
  row.required = true;
  return row;
}

// Row lists (C arrays or results of join_rows) as one, in order: for
// schemas that share a run of rows.
template <class List>
consteval std::size_t row_list_size() {
  if constexpr (std::is_array_v<List>) return std::extent_v<List>;
  else return std::tuple_size_v<List>;
}
template <class... Lists>
constexpr auto join_rows(const Lists&... lists) {
  std::array<SchemaRow, (row_list_size<Lists>() + ...)> rows{};
  std::size_t next = 0;
  ((std::copy(std::begin(lists), std::end(lists), rows.begin() + next), next += std::size(lists)), ...);
  return rows;
}

// Item rows used all over: {"type": "string"}, {"type": "object"} and
// {"type": "object", "additionalProperties": true}.
inline constexpr SchemaRow kStringItem = string_row({});
inline constexpr SchemaRow kObjectItem = plain_object_row({});
inline constexpr SchemaRow kOpenObjectItem = open_object_row({});

}  // namespace zarvo
