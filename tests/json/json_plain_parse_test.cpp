// The quick reader of JSON gives exactly the full parser's tree (the
// same types down to unsigned and signed integers) for every text it reads,
// reads none the full parser refuses, and leaves the rest to it: over a table
// of texts and over many generated ones.
#include "json/json_plain_parse.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/json_depth.h"
#include "json/json_parse.h"
#include "support/json_same_tree.h"

namespace zarvo {
namespace {

using testing::same_tree;

// The full parser's tree, none where it refuses the text.
std::optional<Json> full_parser_tree(const std::string& text) {
  Json tree = Json::parse(text, nullptr, false);
  if (tree.is_discarded()) return std::nullopt;
  return tree;
}

// What the quick reader did with the text; a disagreement with the full
// parser fails the test.
enum class Read { Quick, LeftToFullParser };

Read check_against_full_parser(const std::string& text) {
  const std::optional<Json> quick = parse_plain_json(text);
  const std::optional<Json> full = full_parser_tree(text);
  if (!quick) return Read::LeftToFullParser;
  EXPECT_TRUE(full.has_value()) << "read a text the full parser refuses: " << text;
  if (full) {
    EXPECT_TRUE(same_tree(*quick, *full)) << text << "\n quick: " << quick->dump() << "\n full: " << full->dump();
  }
  return Read::Quick;
}

TEST(PlainJson, ReadsPlainTextsAsTheFullParserDoes) {
  const std::vector<std::string> plain = {
      R"({"result":{"content":[{"type":"text","text":"Echo: hi"}]},"jsonrpc":"2.0","id":12})",
      "0",
      "7",
      "-0",
      "-7",
      "18446744073709551615",
      "-9223372036854775808",
      "9223372036854775808",
      "true",
      "false",
      "null",
      "\"\"",
      "[]",
      "{}",
      " \t\r\n[ 1 , [ ] , { } ] \n",
      R"({"b":1,"a":2,"b":3})",  // the last of a repeated name
      R"({"a":{"a":{"a":[[],[[]],{"x":null}]}}})",
      R"(["q\"b\\s\/\b\f\n\r\t","DEL)"
      "\x7f"
      R"("])",  // the one-letter escapes, DEL
      "[\"中文 \xF0\x9F\x9A\x80 \xC2\x80 \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF\"]",
      R"({"":"","0":[0,-1,1],"n":null})",
      "1.0",
      "1e5",
      "1E5",
      "-1.5",
      "0.1",
      "-0.0",
      "2.5e-07",
      "1E+2",
      "123456789.123456789e-3",
      "1e-300",
      "18446744073709551615.0",
      "\"\\u0041\\u00e9\\u4e2d\\u0000\"",
      "\"\\ud83d\\ude80 \\uD83D\\uDE80\"",
      std::string(kJsonNestingBudget, '[') + std::string(kJsonNestingBudget, ']'),
  };
  for (const std::string& text : plain) EXPECT_EQ(check_against_full_parser(text), Read::Quick) << text;
}

TEST(PlainJson, LeavesEverythingElseToTheFullParser) {
  const std::vector<std::string> others = {
      "",
      " ",
      "1.",
      ".5",
      "1.e5",
      "1e",
      "1e+",
      "-.5",
      "1e400",
      "-1e400",
      "1e-400",
      "18446744073709551616",
      "-9223372036854775809",
      "01",
      "-01",
      "00",
      "-",
      "+1",
      "[1,]",
      "[,1]",
      "[1 2]",
      "{\"a\":1,}",
      "{,}",
      "{\"a\"}",
      "{\"a\" 1}",
      "{1:2}",
      "[}",
      "{]",
      "[",
      "{",
      "\"open",
      "\"\\x\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"\\ud800\\ud800\"",
      "\"\\ud800x\"",
      "\"\\u12\"",
      "\"\\u12G4\"",
      "\"\\u+123\"",
      "\"\\u-123\"",
      "\"\\\"",
      "\"tab\there\"",
      "\"\x01\"",
      "tru",
      "truex",
      "nul",
      "[true false]",
      "1 2",
      "{} {}",
      "\xEF\xBB\xBF{}",
      "\"\x80\"",
      "\"\xC1\xBF\"",
      "\"\xC2\"",
      "\"\xE0\x80\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xF0\x80\x80\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xFF\"",
      "/* */{}",
      "[1]x",
      "NaN",
      "Infinity",
      std::string(kJsonNestingBudget + 1, '[') + std::string(kJsonNestingBudget + 1, ']'),
  };
  for (const std::string& text : others) EXPECT_EQ(check_against_full_parser(text), Read::LeftToFullParser) << text;
}

// Texts put together from JSON's pieces and then damaged at random: every
// one the quick reader reads, the full parser reads to the same tree.
TEST(PlainJson, GeneratedTextsReadAsTheFullParserReadsThem) {
  const std::vector<std::string> pieces = {
      "{",
      "}",
      "[",
      "]",
      ",",
      ":",
      " ",
      "\n",
      "\"a\"",
      "\"b\"",
      "\"\"",
      "\"x\\n\"",
      "\"\\u00e9\"",
      "\"\\ud83d\\ude80\"",
      "\"\\udc00\"",
      "\"é\"",
      "0.5",
      "-2.5e-3",
      "1e400",
      "\"中\"",
      "0",
      "1",
      "-1",
      "12",
      "-0",
      "1.5",
      "2e3",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "true",
      "false",
      "null",
      "\"\\\"\"",
      "\"\x7f\"",
      "\"\xE2\x82\"",
  };
  std::mt19937 random(20261219);
  size_t quick = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t count = 1 + random() % 12;
    for (size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    if (random() % 3 == 0 && !text.empty()) text[random() % text.size()] = static_cast<char>(random() % 256);
    if (check_against_full_parser(text) == Read::Quick) ++quick;
  }
  // Well-formed ones come up often enough that the comparison means something.
  EXPECT_GT(quick, 500u);
}

TEST(PlainJson, BoundedParsingGivesTheSameTreesThroughEitherReader) {
  for (const std::string& text :
       {std::string(R"({"id":1,"result":{"tools":[{"name":"echo"}]}})"), std::string(R"({"v":1.25,"s":"\u00e9"})")}) {
    auto bounded = parse_bounded_json(text);
    ASSERT_TRUE(bounded.ok()) << text;
    EXPECT_TRUE(same_tree(bounded.value(), Json::parse(text))) << text;
  }
}

}  // namespace
}  // namespace zarvo
