// The nesting of a record's free JSON members, found through every kind of
// member that can hold one.
#include "records/record_nesting.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zarvo {
namespace {

struct Leaf {
  Json data;
  std::string name;
  static constexpr std::string_view record_name = "Leaf";
  static constexpr auto record_fields() { return std::tuple{field("data", &Leaf::data), field("name", &Leaf::name)}; }
};

struct OtherLeaf {
  std::optional<Json> extra;
  static constexpr std::string_view record_name = "OtherLeaf";
  static constexpr auto record_fields() { return std::tuple{field("extra", &OtherLeaf::extra)}; }
};

struct Either {
  std::variant<Leaf, OtherLeaf> body;
  static constexpr std::string_view union_name = "Either";
  static constexpr std::string_view union_tag_key = "type";
};

struct Holder {
  Json settings;
  std::vector<Leaf> leaves;
  std::optional<Leaf> maybe;
  std::map<std::string, Json> named;
  std::vector<Either> unions;
  int64_t count = 0;
  static constexpr std::string_view record_name = "Holder";
  static constexpr auto record_fields() {
    return std::tuple{field("settings", &Holder::settings), field("leaves", &Holder::leaves),
                      field("maybe", &Holder::maybe),       field("named", &Holder::named),
                      field("unions", &Holder::unions),     field("count", &Holder::count)};
  }
};

Json nested(size_t levels) {
  Json value = Json::array();
  for (size_t i = 1; i < levels; ++i) value = Json::array({std::move(value)});
  return value;
}

TEST(RecordNesting, DeepestFreeJsonMemberWhereverItSits) {
  EXPECT_EQ(deepest_json_member(Holder{}), 0u);
  struct Case {
    const char* where;
    void (*place)(Holder&, Json);
  };
  const Case cases[] = {
      {"member", [](Holder& h, Json v) { h.settings = std::move(v); }},
      {"list of records",
       [](Holder& h, Json v) {
         h.leaves = {Leaf{}, Leaf{std::move(v), "x"}};
       }},
      {"optional record",
       [](Holder& h, Json v) {
         h.maybe = Leaf{std::move(v), ""};
       }},
      {"map",
       [](Holder& h, Json v) {
         h.named = {{"a", Json(1)}, {"b", std::move(v)}};
       }},
      {"tagged union",
       [](Holder& h, Json v) {
         h.unions = {Either{Leaf{}}, Either{OtherLeaf{std::move(v)}}};
       }},
  };
  for (const Case& c : cases) {
    Holder h;
    h.settings = Json{{"shallow", 1}};
    c.place(h, nested(7));
    EXPECT_EQ(deepest_json_member(h), 7u) << c.where;
  }
  // Measured without recursion: far deeper than a recursive walk survives.
  Holder deep;
  deep.maybe = Leaf{nested(200000), ""};
  EXPECT_EQ(deepest_json_member(deep), 200000u);
}

}  // namespace
}  // namespace zarvo
