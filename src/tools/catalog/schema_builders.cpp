// The shared schema builders: plain properties, closed objects and the
// declared result envelope.
#include "tools/catalog/schema_builders.h"

#include "helpers/text_basics.h"

namespace zarvo {

Json schema_string_property(std::string_view description) {
  return Json{{"type", "string"}, {"description", description}};
}

Json schema_boolean_property(std::string_view description) {
  return Json{{"type", "boolean"}, {"description", description}};
}

Json schema_integer_property(std::string_view description, std::int64_t minimum, std::uint64_t maximum) {
  return Json{{"type", "integer"}, {"description", description}, {"minimum", minimum}, {"maximum", maximum}};
}

Json schema_object(const SchemaPropertyList& properties, const std::vector<std::string_view>& required,
                   std::optional<std::string_view> description) {
  Json schema = Json::object();
  schema["type"] = "object";
  if (description && !is_blank(*description)) schema["description"] = *description;
  Json members = Json::object();
  for (const auto& [name, property] : properties) members[std::string(name)] = property;
  schema["properties"] = std::move(members);
  if (!required.empty()) {
    Json names = Json::array();
    for (auto name : required) names.push_back(name);
    schema["required"] = std::move(names);
  }
  schema["additionalProperties"] = false;
  return schema;
}

Json result_envelope_schema(Json data_schema) {
  SchemaPropertyList properties;
  properties.emplace_back("ok", schema_boolean_property("Whether the action succeeded."));
  properties.emplace_back("action", schema_string_property("Canonical action id."));
  properties.emplace_back("data", std::move(data_schema));
  return schema_object(properties, {"ok", "action"}, "Successful tool result envelope.");
}

Json empty_input_schema() { return schema_object({}, {}); }

Json object_result_schema() { return result_envelope_schema(Json{{"type", "object"}, {"additionalProperties", true}}); }

}  // namespace zarvo
