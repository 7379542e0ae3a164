// The shared schema builders and the row interpreter: exact serialised forms,
// number kinds, absent keys.
#include <gtest/gtest.h>

#include "json/json_write.h"
#include "tools/catalog/schema_builders.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {
namespace {

Json builder_a() { return Json{{"type", "string"}, {"format", "a"}}; }

TEST(SchemaBuilders, ObjectDescriptionRequiredAndDuplicates) {
  struct Case {
    const char* label;
    SchemaPropertyList properties;
    std::vector<std::string_view> required;
    std::optional<std::string_view> description;
    const char* expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}, std::nullopt, R"({"additionalProperties":false,"properties":{},"type":"object"})"},
      {"blank description", {}, {}, " \t\r\n ", R"({"additionalProperties":false,"properties":{},"type":"object"})"},
      {"description kept untrimmed",
       {},
       {},
       "  Padded. ",
       R"({"additionalProperties":false,"description":"  Padded. ","properties":{},"type":"object"})"},
      {"required not among properties",
       {},
       {"ghost", "alpha"},
       std::nullopt,
       R"({"additionalProperties":false,"properties":{},"required":["ghost","alpha"],"type":"object"})"},
      {"later pair wins",
       {{"a", schema_string_property("first")}, {"a", schema_boolean_property("second")}},
       {},
       std::nullopt,
       R"({"additionalProperties":false,"properties":{"a":{"description":"second","type":"boolean"}},"type":"object"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_compact_text(schema_object(c.properties, c.required, c.description)), c.expected) << c.label;
}

TEST(SchemaBuilders, PropertiesEnvelopeAndFixedSchemas) {
  struct Case {
    const char* label;
    Json value;
    const char* expected;
  };
  const Case cases[] = {
      {"empty string description", schema_string_property(""), R"({"description":"","type":"string"})"},
      {"boolean", schema_boolean_property("b"), R"({"description":"b","type":"boolean"})"},
      {"negative minimum", schema_integer_property("n", -5, 5),
       R"({"description":"n","maximum":5,"minimum":-5,"type":"integer"})"},
      {"limit bounds", schema_integer_property("Maximum actions to return.", 1, 50),
       R"({"description":"Maximum actions to return.","maximum":50,"minimum":1,"type":"integer"})"},
      {"unsigned maximum", schema_integer_property("u", 0, 18446744073709551615ULL),
       R"({"description":"u","maximum":18446744073709551615,"minimum":0,"type":"integer"})"},
      {"empty input", empty_input_schema(), R"({"additionalProperties":false,"properties":{},"type":"object"})"},
      {"object result", object_result_schema(),
       R"({"additionalProperties":false,"description":"Successful tool result envelope.","properties":{"action":)"
       R"({"description":"Canonical action id.","type":"string"},"data":{"additionalProperties":true,"type":"object"},)"
       R"("ok":{"description":"Whether the action succeeded.","type":"boolean"}},"required":["ok","action"],)"
       R"("type":"object"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_compact_text(c.value), c.expected) << c.label;
}

constexpr std::string_view kColours[] = {"red", "green"};
constexpr SchemaRow kPair[] = {required_row(string_row("key")), string_row("note", "Free note.")};
constexpr SchemaRow kPairObject = object_row({}, kPair, ExtraKeys::Open);

TEST(SchemaTable, EachRowKindWritesExactlyItsKeys) {
  struct Case {
    const char* label;
    SchemaRow row;
    const char* expected;
  };
  const Case cases[] = {
      {"bare string", string_row("s"), R"({"type":"string"})"},
      {"described string", string_row("s", "Text."), R"({"description":"Text.","type":"string"})"},
      {"bare boolean", boolean_row("b"), R"({"type":"boolean"})"},
      {"bounded integer", integer_row("i", "Count.", -12, 12),
       R"({"description":"Count.","maximum":12,"minimum":-12,"type":"integer"})"},
      {"integer with a minimum only", integer_row("i", bound(0)), R"({"minimum":0,"type":"integer"})"},
      {"bare integer", integer_row("i"), R"({"type":"integer"})"},
      {"float bounds stay floats", number_row("n", bound(0.5), bound(2.0)),
       R"({"maximum":2.0,"minimum":0.5,"type":"number"})"},
      {"zero and one as floats", number_row("n", bound(0.0), bound(1.0)),
       R"({"maximum":1.0,"minimum":0.0,"type":"number"})"},
      {"integer bounds of a number", number_row("n", bound(0), bound(10), "Gap."),
       R"({"description":"Gap.","maximum":10,"minimum":0,"type":"number"})"},
      {"enum keeps its order", enum_row("e", kColours), R"({"enum":["red","green"],"type":"string"})"},
      {"array with item bounds", array_row("a", kStringItem, "List.", 1, 5),
       R"({"description":"List.","items":{"type":"string"},"maxItems":5,"minItems":1,"type":"array"})"},
      {"plain object", plain_object_row("o"), R"({"type":"object"})"},
      {"open object", open_object_row("o", "Any."),
       R"({"additionalProperties":true,"description":"Any.","type":"object"})"},
      {"string map", object_row("o", {}, ExtraKeys::Strings),
       R"({"additionalProperties":{"type":"string"},"type":"object"})"},
      {"open object with rows", kPairObject,
       R"({"additionalProperties":true,"properties":{"key":{"type":"string"},"note":{"description":"Free note.",)"
       R"("type":"string"}},"required":["key"],"type":"object"})"},
      {"closed object goes through schema_object", input_object_row({}, " "),
       R"({"additionalProperties":false,"properties":{},"type":"object"})"},
      {"shared builder taken as it is", shared_row("x", builder_a), R"({"format":"a","type":"string"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_compact_text(build_schema(c.row)), c.expected) << c.label;
}

TEST(SchemaTable, EnumBuilderWritesEmptyDescriptionAndResultWrapsOpenData) {
  EXPECT_EQ(json_compact_text(build_enum_schema(kColours, "")),
            R"({"description":"","enum":["red","green"],"type":"string"})");
  const Json result = build_result_schema(kPair);
  EXPECT_EQ(result.at("required"), Json::parse(R"(["ok","action"])"));
  EXPECT_EQ(json_compact_text(result.at("properties").at("data")),
            R"({"additionalProperties":true,"properties":{"key":{"type":"string"},"note":{"description":"Free note.",)"
            R"("type":"string"}},"required":["key"],"type":"object"})");
}

TEST(SchemaTable, JoinedRowsKeepEveryRunInOrder) {
  constexpr SchemaRow first[] = {string_row("a"), string_row("b")};
  constexpr SchemaRow second[] = {string_row("c")};
  constexpr auto joined = join_rows(first, second);
  constexpr auto again = join_rows(second, joined, first);
  std::string names;
  for (const auto& row : again) names += row.name;
  EXPECT_EQ(names, "cabcab");
}

}  // namespace
}  // namespace zarvo
