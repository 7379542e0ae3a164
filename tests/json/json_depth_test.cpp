#include "json/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

TEST(JsonDepth, NestingOfAnyDepthIsMeasuredWithoutRecursion) {
  EXPECT_EQ(json_value_nesting(Json(1)), 0u);
  EXPECT_EQ(json_value_nesting(Json::array()), 1u);
  EXPECT_EQ(json_value_nesting(Json{{"a", {{"b", Json::array({1, Json::array()})}}}, {"c", 1}}), 4u);
  Json deep = Json::array();
  for (int i = 0; i < 100000; ++i) deep = Json::array({std::move(deep)});
  EXPECT_EQ(json_value_nesting(deep), 100001u);
}

TEST(JsonDepth, TextScanCountsBracketsOutsideStrings) {
  struct Case {
    std::string text;
    size_t depth;
  };
  const Case cases[] = {
      {"", 0},
      {"1", 0},
      {"[]", 1},
      {"{}", 1},
      {R"({"a":[{}]})", 3},
      {"{\"a\":[[1],[2,[3]]]}", 4},
      {R"(["[[[", "\"]"])", 1},
      {"[\"[[[{{{\"]", 1},
      {"[\"\\\"[[[\"]", 1},      // an escaped quote does not end the string
      {"[\"\\\\\",[[\"]]]", 3},  // an escaped backslash does
      {R"({"k\\":"{"})", 1},
      {"]]]][[", 2},  // stray closers never count below zero
      {"{\"a\":\"\"}[[", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(json_text_nesting(c.text), c.depth) << c.text;
  // Counting stops once past the limit, so a huge text costs no more than needed.
  EXPECT_EQ(json_text_nesting(std::string(100000, '['), 130), 131u);
  EXPECT_EQ(json_text_nesting(std::string(100000, '[')), 100000u);
}

}  // namespace
}  // namespace zarvo
