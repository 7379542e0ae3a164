#include "json/json_prewritten.h"

#include <gtest/gtest.h>

#include <limits>

#include "json/json_depth.h"

namespace zarvo {
namespace {

constexpr std::string_view kOrder[] = {"zeta", "alpha"};

// Values whose pre-written form must write, lay out and expand as the
// values themselves do.
std::vector<std::pair<const char*, Json>> sample_values() {
  return {
      {"null", Json(nullptr)},
      {"true", Json(true)},
      {"negative", Json(-42)},
      {"unsigned max", Json(std::numeric_limits<uint64_t>::max())},
      {"int64 min", Json(std::numeric_limits<int64_t>::min())},
      {"doubles", Json::array({1.0, 0.5, 1e16, 2.5e-7, -0.0, 123.456})},
      {"escapes", Json("a\"b\\c\n\t\x01\x7f/中文\b\f\r")},
      {"brackets in strings", Json{{"k{[,:", "]},\"x\":[{"}, {"[]", "{}"}}},
      {"empty containers", Json{{"a", Json::object()}, {"b", Json::array()}, {"c", Json::array({Json::object()})}}},
      {"nested", Json{{"b", {1, 2.0, {{"y", Json::array()}, {"x", nullptr}}}}, {"a", "s"}}},
      {"member order", with_member_order(Json{{"alpha", 1}, {"beta", {{"d", 1}, {"c", 2}}}, {"zeta", 3}}, kOrder)},
      {"member order nested",
       Json::array(
           {with_member_order(Json{{"alpha", Json::array({with_member_order(Json{{"alpha", 1}, {"zeta", 2}}, kOrder)})},
                                   {"zeta", Json::object()}},
                              kOrder)})},
      {"forged order key", Json::parse(R"({"b":1,"a":2,"\u0000member-order":"b"})")},
  };
}

// Where a pre-written value stands: alone, as a member, as an element, deep.
std::vector<std::pair<const char*, Json>> placements(const Json& inner) {
  return {
      {"alone", inner},
      {"member", Json{{"before", 1}, {"value", inner}, {"z", {1}}}},
      {"element", Json::array({inner, inner, "x"})},
      {"deep", Json{{"a", Json::array({Json{{"b", inner}}})}}},
      {"ordered member", with_member_order(Json{{"alpha", inner}, {"beta", 2}, {"zeta", inner}}, kOrder)},
  };
}

Json with_prewritten_at(const Json& tree, const Json& inner) {
  // The same placements with the inner value pre-written.
  Json pre = prewritten_json(inner);
  if (tree == inner && json_compact_text(tree) == json_compact_text(inner)) return pre;
  Json out = tree;
  std::vector<Json*> open{&out};
  while (!open.empty()) {
    Json* next = open.back();
    open.pop_back();
    if (next->is_structured()) {
      for (Json& member : *next) {
        if (member == inner && json_compact_text(member) == json_compact_text(inner)) member = pre;
        else open.push_back(&member);
      }
    }
  }
  return out;
}

TEST(JsonPrewritten, WritesExpandsAndLaysOutAsTheTree) {
  for (const auto& [name, value] : sample_values()) {
    for (const auto& [where, tree] : placements(value)) {
      SCOPED_TRACE(std::string(name) + " / " + where);
      Json pre = with_prewritten_at(tree, value);
      ASSERT_TRUE(json_holds_prewritten(pre));
      EXPECT_FALSE(json_holds_prewritten(tree));
      EXPECT_EQ(json_compact_text(pre), json_compact_text(tree));
      EXPECT_EQ(json_pretty_text(pre), json_pretty_text(tree));
      for (int depth : {1, 3}) {
        std::string a, b;
        write_json_pretty(a, pre, depth);
        write_json_pretty(b, tree, depth);
        EXPECT_EQ(a, b) << depth;
      }
      Json expanded = json_with_prewritten_expanded(pre);
      EXPECT_FALSE(json_holds_prewritten(expanded));
      EXPECT_EQ(json_compact_text(expanded), json_compact_text(tree));
      EXPECT_EQ(json_pretty_text(expanded), json_pretty_text(tree));
      // A tree without an order equals its expansion; numbers compare by value.
      if (std::string_view(name).find("order") == std::string_view::npos) {
        EXPECT_EQ(expanded, tree);
      }
    }
  }
}

TEST(JsonPrewritten, TextMarkAndReading) {
  Json value{{"b", 1}, {"a", {true, nullptr}}};
  Json pre = prewritten_json(value);
  EXPECT_TRUE(is_prewritten_json(pre));
  EXPECT_EQ(prewritten_json_text(pre), R"({"a":[true,null],"b":1})");
  EXPECT_EQ(prewritten_json(pre), pre);
  EXPECT_EQ(prewritten_json_of_text(R"({"a":[true,null],"b":1})"), pre);
  // The same text handed over as its bytes.
  const std::string_view written = R"({"a":[true,null],"b":1})";
  EXPECT_EQ(prewritten_json_of_bytes(Json::binary_t::container_type(written.begin(), written.end())), pre);
  EXPECT_EQ(json_with_prewritten_expanded(pre), value);
  // An array of element texts.
  const std::string_view elements[] = {prewritten_json_text(pre), "1", "[]"};
  Json array = prewritten_json_array(elements);
  EXPECT_EQ(prewritten_json_text(array), R"([{"a":[true,null],"b":1},1,[]])");
  EXPECT_EQ(json_pretty_text(array), json_pretty_text(Json::array({value, 1, Json::array()})));
  EXPECT_EQ(json_with_prewritten_expanded(array), Json::array({value, 1, Json::array()}));
  EXPECT_EQ(prewritten_json_text(prewritten_json_array({})), "[]");
  EXPECT_EQ(json_pretty_text(prewritten_json_array({})), "[]");
  // A member order's hidden binary and a binary of another kind are not
  // pre-written: the writer keeps writing them as before.
  constexpr std::string_view order[] = {"b"};
  Json ordered = with_member_order(value, order);
  EXPECT_FALSE(json_holds_prewritten(ordered));
  EXPECT_EQ(json_with_prewritten_expanded(ordered), ordered);
  EXPECT_EQ(json_compact_text(ordered), R"({"b":1,"a":[true,null]})");
  Json other = Json::binary({1, 2, 3}, 7);
  EXPECT_FALSE(is_prewritten_json(other));
  EXPECT_EQ(prewritten_json_text(other), "");
  EXPECT_EQ(json_compact_text(Json::array({other, Json::binary({1})})), "[null,null]");
  // A pre-written value under the member order's key is a member, not an order.
  Json disguised = Json{{"a", 1}};
  disguised[std::string(kMemberOrderKey)] = prewritten_json(Json("x"));
  EXPECT_EQ(json_compact_text(disguised), R"({"\u0000member-order":"x","a":1})");
}

TEST(JsonPrewritten, ReadsCompactTextsAndRefusesOthers) {
  struct Case {
    const char* text;
    std::optional<Json> tree;
  } cases[] = {
      {R"({"a":1,"b":[-1,2.5,"x"]})", Json{{"a", 1}, {"b", {-1, 2.5, "x"}}}},
      {R"("\u00e9\ud83d\ude00\/")", Json("é😀/")},
      {"18446744073709551616", Json(18446744073709551616.0)},
      {"\"\xff\xfe\"", Json("\xff\xfe")},  // bytes the writer passes through
      {R"({"a":1,})", std::nullopt},
      {R"({"a" :1})", std::nullopt},
      {"[1,2", std::nullopt},
      {"[1]]", std::nullopt},
      {"tru", std::nullopt},
      {"\"open", std::nullopt},
      {"", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\ud83d")", std::nullopt},
      {R"("\ud83dx")", std::nullopt},
      {R"("\ude00")", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<Json> tree = read_compact_json_text(c.text);
    ASSERT_EQ(tree.has_value(), c.tree.has_value()) << c.text;
    if (tree) {
      EXPECT_EQ(*tree, *c.tree) << c.text;
    }
  }
  EXPECT_TRUE(read_compact_json_text("1")->is_number_unsigned());
  EXPECT_TRUE(read_compact_json_text("-1")->is_number_integer());
  // Members out of sorted order come back with that order; sorted ones carry none.
  for (const char* text :
       {R"({"z":1,"a":{"y":2,"b":3}})", R"({"z":1,"a":{"b":3,"y":2}})", R"([{"b":1,"a":2},{"a":2,"b":1}])"})
    EXPECT_EQ(json_compact_text(*read_compact_json_text(text)), text);
  EXPECT_FALSE(read_compact_json_text(R"({"a":2,"b":1})")->contains(kMemberOrderKey));
  EXPECT_TRUE(read_compact_json_text(R"({"b":1,"a":2})")->contains(kMemberOrderKey));
}

// Reading and expanding keep their own lists of open containers, so a value
// of any depth costs no stack.
TEST(JsonPrewritten, DeepValuesWithoutRecursion) {
  constexpr size_t kDepth = 100000;
  std::string text = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::optional<Json> deep = read_compact_json_text(text);
  ASSERT_TRUE(deep);
  EXPECT_EQ(json_value_nesting(*deep), kDepth);
  // Made directly: the checked maker writes the text back to compare it.
  Json pre = Json::binary(Json::binary_t::container_type(text.begin(), text.end()), kPrewrittenJsonSubtype);
  Json expanded = json_with_prewritten_expanded(Json{{"deep", pre}});
  EXPECT_EQ(json_value_nesting(expanded), kDepth + 1);
  std::string pretty;
  write_compact_text_pretty(pretty, "[[[],{}],[1]]", 2);
  EXPECT_EQ(pretty, "[\n      [\n        [],\n        {}\n      ],\n      [\n        1\n      ]\n    ]");
}

}  // namespace
}  // namespace zarvo
