// The interpreter of schema rows: one function per row kind, each writing
// exactly the keys its row states.
#include "tools/catalog/schema_table.h"

#include <cassert>
#include <string>

#include "tools/catalog/schema_builders.h"

namespace zarvo {

namespace {

Json bound_value(const SchemaBound& value) {
  if (value.kind == SchemaBound::Kind::Float) return Json(value.real);
  return Json(value.integer);
}

void put_description(Json& schema, const SchemaRow& row) {
  if (!row.description.empty()) schema["description"] = row.description;
}

void put_bounds(Json& schema, const SchemaRow& row) {
  if (row.minimum.kind != SchemaBound::Kind::None) schema["minimum"] = bound_value(row.minimum);
  if (row.maximum.kind != SchemaBound::Kind::None) schema["maximum"] = bound_value(row.maximum);
}

Json scalar_schema(const SchemaRow& row, std::string_view type) {
  Json schema = Json::object();
  schema["type"] = type;
  put_description(schema, row);
  put_bounds(schema, row);
  if (!row.enum_values.empty()) {
    Json values = Json::array();
    for (auto value : row.enum_values) values.push_back(value);
    schema["enum"] = std::move(values);
  }
  return schema;
}

bool is_bounded_integer(const SchemaRow& row) {
  return row.minimum.kind == SchemaBound::Kind::Integer && row.maximum.kind == SchemaBound::Kind::Integer &&
         row.maximum.integer >= 0;
}

Json integer_schema(const SchemaRow& row) {
  if (!row.description.empty() && is_bounded_integer(row))
    return schema_integer_property(row.description, row.minimum.integer,
                                   static_cast<std::uint64_t>(row.maximum.integer));
  return scalar_schema(row, "integer");
}

Json string_schema(const SchemaRow& row) {
  if (!row.description.empty() && row.enum_values.empty()) return schema_string_property(row.description);
  return scalar_schema(row, "string");
}

Json boolean_schema(const SchemaRow& row) {
  if (!row.description.empty()) return schema_boolean_property(row.description);
  return scalar_schema(row, "boolean");
}

Json array_schema(const SchemaRow& row) {
  Json schema = Json::object();
  schema["type"] = "array";
  put_description(schema, row);
  if (row.items) schema["items"] = build_schema(*row.items);
  if (row.min_items >= 0) schema["minItems"] = row.min_items;
  if (row.max_items >= 0) schema["maxItems"] = row.max_items;
  return schema;
}

Json closed_object_schema(const SchemaRow& row) {
  SchemaPropertyList properties;
  std::vector<std::string_view> required;
  for (const auto& property : row.properties) {
    properties.emplace_back(property.name, build_schema(property));
    if (property.required) required.push_back(property.name);
  }
  std::optional<std::string_view> description;
  if (!row.description.empty()) description = row.description;
  return schema_object(properties, required, description);
}

Json object_schema(const SchemaRow& row) {
  if (row.additional == ExtraKeys::Closed) return closed_object_schema(row);
  Json schema = Json::object();
  schema["type"] = "object";
  put_description(schema, row);
  if (!row.properties.empty()) {
    Json members = Json::object();
    Json required = Json::array();
    for (const auto& property : row.properties) {
      members[std::string(property.name)] = build_schema(property);
      if (property.required) required.push_back(property.name);
    }
    schema["properties"] = std::move(members);
    if (!required.empty()) schema["required"] = std::move(required);
  }
  if (row.additional == ExtraKeys::Open) schema["additionalProperties"] = true;
  if (row.additional == ExtraKeys::Strings) schema["additionalProperties"] = Json{{"type", "string"}};
  return schema;
}

Json shared_schema(const SchemaRow& row) {
  assert(row.described || row.shared);
  if (row.described) return row.described(row.description);
  if (row.shared) return row.shared();
  return Json();
}

}  // namespace

Json build_schema(const SchemaRow& row) {
  switch (row.kind) {
    case SchemaKind::String: return string_schema(row);
    case SchemaKind::Boolean: return boolean_schema(row);
    case SchemaKind::Integer: return integer_schema(row);
    case SchemaKind::Number: return scalar_schema(row, "number");
    case SchemaKind::Array: return array_schema(row);
    case SchemaKind::Object: return object_schema(row);
    case SchemaKind::Shared: return shared_schema(row);
  }
  return Json();
}

Json build_input_schema(std::span<const SchemaRow> properties, std::string_view description) {
  return build_schema(input_object_row(properties, description));
}

Json build_enum_schema(std::span<const std::string_view> values, std::string_view description) {
  SchemaRow row;
  row.enum_values = values;
  Json schema = build_schema(row);
  schema["description"] = description;
  return schema;
}

Json build_result_schema(std::span<const SchemaRow> data_properties) {
  return result_envelope_schema(build_schema(object_row({}, data_properties, ExtraKeys::Open)));
}

}  // namespace zarvo
