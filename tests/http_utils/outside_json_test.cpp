// Outside JSON is read without exceptions, and a refused text carries the
// very message the throwing parser gives, so error texts built from it stay
// as they were.
#include "http_utils/outside_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo {
namespace {

// What the throwing parser says about the text ("" when it reads it).
std::string throwing_parser_message(const std::string& text) {
  try {
    (void)Json::parse(text);
    return "";
  } catch (const Json::exception& error) {
    return error.what();
  }
}

TEST(OutsideJson, RefusedTextsCarryTheParsersOwnMessage) {
  const std::vector<std::string> refused = {
      "",
      "   ",
      "{",
      "[1, 2",
      "{\"a\": 1} trailing",
      "{\"a\": 1}{\"b\": 2}",
      "nul",
      "{'single': 1}",
      "\"\xff\xfe\"",
      "\"unterminated",
      "[1,]",
      "<html>Bad gateway</html>",
      "-1e400",  // the throwing parser raises out_of_range here, not parse_error
      std::string(300, '[') + "1",
  };
  for (const std::string& text : refused) {
    auto parsed = parse_outside_json(text);
    ASSERT_FALSE(parsed.ok()) << text;
    std::string expected = throwing_parser_message(text);
    ASSERT_FALSE(expected.empty()) << text;
    EXPECT_EQ(parsed.error(), expected) << text;
  }
}

TEST(OutsideJson, ReadTextsEqualTheThrowingParsersValue) {
  const std::vector<std::string> read = {
      "{}", " {\"a\": [1, 2.5, \"x\", null, true]} \n", "[]", "\"text\"", "0", "-1e300",
      "{\"k\": \"\\u00e9\\ud83d\\ude00\"}", std::string(300, '[') + std::string(300, ']'),
  };
  for (const std::string& text : read) {
    auto parsed = parse_outside_json(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, Json::parse(text)) << text;
  }
}

}  // namespace
}  // namespace zarvo
