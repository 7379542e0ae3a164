// Turning a legacy row object (as the reader returns it) into the JSON object
// of one store record: each column's value read by its rule, with the
// column's default where the rule falls back, then read as the record kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "legacy_import/legacy_db_reader.h"

namespace zarvo {

// How a row member becomes a record member ("D" is the field's default).
enum class LegacyRule {
  Text,             // a JSON text as it is (also empty), else D
  OptionalText,     // a JSON text, else left out
  Integer,          // a JSON integer within the signed 64-bit range, else D
  OptionalInteger,  // as Integer, else left out
  Flag,             // Integer with D 0, then true when not 0
  TextList,         // a JSON text holding an array of texts, else []
  JsonColumn,       // legacy_json_column, left out when none
  IntegerText,      // the decimal text of Integer with D 0
};

struct LegacyField {
  LegacyColumnSpec column;
  // The record's key.
  std::string_view key;
  LegacyRule rule = LegacyRule::Text;
  Json fallback;
};

// One legacy table read into one store list.
struct LegacyTable {
  std::string_view name;
  std::optional<LegacyOrder> order;
  std::vector<LegacyField> fields;
  // Members every record of the table gets as they are.
  Json fixed = Json::object();
};

// The record object of one row.
Json legacy_record_object(const LegacyTable& table, const Json& row);

// The column specs of the table's fields, for select_legacy_rows.
std::vector<LegacyColumnSpec> legacy_table_specs(const LegacyTable& table);

}  // namespace zarvo
