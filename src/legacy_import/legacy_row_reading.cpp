// Reading legacy row objects by their fields' rules.
#include "legacy_import/legacy_row_reading.h"

#include <string>

#include "helpers/json_members.h"
#include "json/json_parse.h"

namespace zarvo {

namespace {

Json text_list(const Json* value) {
  if (!value || !value->is_string()) return Json::array();
  auto read = parse_bounded_json(value->get_ref<const std::string&>());
  if (!read.ok() || !read->is_array()) return Json::array();
  Json parsed = std::move(read).value();
  for (const Json& element : parsed)
    if (!element.is_string()) return Json::array();
  return parsed;
}

// The member's record value; null for a member to leave out.
Json read_by_rule(const LegacyField& field, const Json& row) {
  const Json* value = find_member(row, field.column.alias);
  switch (field.rule) {
    case LegacyRule::Text: return value && value->is_string() ? *value : field.fallback;
    case LegacyRule::OptionalText: return value && value->is_string() ? *value : Json();
    case LegacyRule::Integer: {
      auto number = value ? legacy_integer(*value) : std::nullopt;
      return number ? Json(*number) : field.fallback;
    }
    case LegacyRule::OptionalInteger: {
      auto number = value ? legacy_integer(*value) : std::nullopt;
      return number ? Json(*number) : Json();
    }
    case LegacyRule::Flag: return value && legacy_integer(*value).value_or(0) != 0;
    case LegacyRule::TextList: return text_list(value);
    case LegacyRule::JsonColumn: return legacy_json_column(row, field.column.alias).value_or(Json());
    case LegacyRule::IntegerText: return std::to_string(value ? legacy_integer(*value).value_or(0) : 0);
  }
  return Json();
}

}  // namespace

Json legacy_record_object(const LegacyTable& table, const Json& row) {
  Json record = table.fixed;
  for (const LegacyField& field : table.fields) {
    Json value = read_by_rule(field, row);
    if (!value.is_null()) record[std::string(field.key)] = std::move(value);
  }
  return record;
}

std::vector<LegacyColumnSpec> legacy_table_specs(const LegacyTable& table) {
  std::vector<LegacyColumnSpec> specs;
  for (const LegacyField& field : table.fields) specs.push_back(field.column);
  return specs;
}

}  // namespace zarvo
