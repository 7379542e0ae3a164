// Outside JSON is read without exceptions and within the nesting budget; a
// malformed text carries the very message the throwing parser gives, so error
// texts built from it stay as they were.
#include "json/json_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo {
namespace {

// What the throwing parser says about the text ("" when it reads it).
std::string throwing_parser_message(const std::string& text) {
  try {
    [[maybe_unused]] const Json parsed = Json::parse(text);
    return "";
  } catch (const Json::exception& error) {
    return error.what();
  }
}

TEST(BoundedJson, RefusedTextsCarryTheParsersOwnMessage) {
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
      "[1] " + std::string(300, '['),
  };
  for (const std::string& text : refused) {
    auto parsed = parse_bounded_json(text);
    ASSERT_FALSE(parsed.ok()) << text;
    std::string expected = throwing_parser_message(text);
    ASSERT_FALSE(expected.empty()) << text;
    EXPECT_EQ(parsed.error(), expected) << text;
  }
}

TEST(BoundedJson, ReadTextsEqualTheThrowingParsersValue) {
  const std::vector<std::string> read = {
      "{}",
      " {\"a\": [1, 2.5, \"x\", null, true]} \n",
      "[]",
      "\"text\"",
      "0",
      "-1e300",
      "{\"k\": \"\\u00e9\\ud83d\\ude00\"}",
      std::string(kJsonNestingBudget, '[') + std::string(kJsonNestingBudget, ']'),
      std::string(kJsonNestingBudget - 1, '[') + "{\"a\": 1}" + std::string(kJsonNestingBudget - 1, ']'),
  };
  for (const std::string& text : read) {
    auto parsed = parse_bounded_json(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, Json::parse(text)) << text;
  }
}

TEST(BoundedJson, TextsDeeperThanTheBudgetAreRefusedAtAnyDepth) {
  auto nested = [](size_t depth, char open, char close) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open == '{' ? "{\"a\":" : "[";
    text += "1";
    text.append(depth, close);
    return text;
  };
  for (size_t depth : {kJsonNestingBudget + 1, size_t{100000}, size_t{1000000}}) {
    for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
      auto parsed = parse_bounded_json(nested(depth, open, close));
      ASSERT_FALSE(parsed.ok()) << depth;
      EXPECT_EQ(parsed.error(), json_too_deep_text());
    }
  }
  // Unclosed brackets past the budget are refused for their depth too.
  auto unclosed = parse_bounded_json(std::string(1000000, '['));
  ASSERT_FALSE(unclosed.ok());
  EXPECT_EQ(unclosed.error(), json_too_deep_text());
  EXPECT_EQ(json_too_deep_text(), "JSON nested deeper than 128 levels");
}

}  // namespace
}  // namespace zarvo
