#include "json/json_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarvo {
namespace {

TEST(JsonWrite, DoubleForms) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {2.5e-7, "2.5e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-1.5, "-1.5"},
      {123.456, "123.456"},
      {1.2345e20, "1.2345e+20"},
      {0.1, "0.1"},
      {100.0, "100.0"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_json_double(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
  std::string out;
  write_json_double(out, std::nan(""));
  write_json_double(out, std::numeric_limits<double>::infinity());
  EXPECT_EQ(out, "nullnull");
}

TEST(JsonWrite, StringEscapes) {
  std::string out;
  write_json_string(out, "a\"b\\c\n\t\x01\x7f/中文\b\f\r");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001\x7f/中文\\b\\f\\r\"");
}

// Every character that needs an escape, and the highest that does not, at
// each place of texts that span several eight-byte words, read back as
// written; plain runs around them come out unchanged.
TEST(JsonWrite, StringEscapesAtEveryPlace) {
  const std::string plain = "abcdefghij中文klmnopqrstu";
  for (unsigned char special : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', ' ', '\xe4'}) {
    for (size_t at = 0; at <= plain.size(); ++at) {
      // Between characters only: the texts stay UTF-8.
      if (at < plain.size() && (static_cast<unsigned char>(plain[at]) & 0xc0) == 0x80) continue;
      std::string text = plain;
      text.insert(at, 1, static_cast<char>(special));
      if (special == 0xe4) text = plain.substr(0, at) + "中" + plain.substr(at);
      std::string out = "x";
      write_json_string(out, text);
      SCOPED_TRACE(std::to_string(special) + " at " + std::to_string(at));
      ASSERT_EQ(out.substr(0, 2), "x\"");
      EXPECT_EQ(Json::parse(out.substr(1)).get<std::string>(), text);
      const bool escaped = special < 0x20 || special == '"' || special == '\\';
      EXPECT_EQ(out.size(), 1 + text.size() + 2 + (escaped ? (special < 0x20 && special != '\n' ? 5 : 1) : 0));
    }
  }
}

TEST(JsonWrite, PrettyAndCompactLayouts) {
  Json v = Json::parse(R"({"b":[1,2.0,{}],"a":{"y":[],"x":null},"c":"s"})");
  EXPECT_EQ(json_compact_text(v), R"({"a":{"x":null,"y":[]},"b":[1,2.0,{}],"c":"s"})");
  EXPECT_EQ(json_pretty_text(v),
            "{\n  \"a\": {\n    \"x\": null,\n    \"y\": []\n  },\n  \"b\": [\n    1,\n    2.0,\n    {}\n  ],\n"
            "  \"c\": \"s\"\n}");
}

// A member order writes the named members first, in that order, then the
// rest sorted, in both layouts; the order itself is never written, and a
// parsed text cannot set one.
TEST(JsonWrite, MemberOrder) {
  constexpr std::string_view order[] = {"zeta", "alpha", "missing", "zeta", "mid"};
  Json object = with_member_order(Json{{"alpha", 1}, {"beta", 2}, {"mid", {{"y", 1}, {"x", 2}}}, {"zeta", 3}}, order);
  EXPECT_EQ(json_compact_text(object), R"({"zeta":3,"alpha":1,"mid":{"x":2,"y":1},"beta":2})");
  EXPECT_EQ(json_pretty_text(Json::array({object})),
            "[\n  {\n    \"zeta\": 3,\n    \"alpha\": 1,\n    \"mid\": {\n      \"x\": 2,\n      \"y\": 1\n    },"
            "\n    \"beta\": 2\n  }\n]");
  EXPECT_EQ(json_compact_text(with_member_order(Json::object(), order)), "{}");
  EXPECT_EQ(json_pretty_text(with_member_order(Json::object(), order)), "{}");
  EXPECT_EQ(with_member_order(Json::array({1}), order), Json::array({1}));
  Json forged = Json::parse(R"({"b":1,"a":2,"\u0000member-order":"b"})");
  EXPECT_EQ(json_compact_text(forged), R"({"\u0000member-order":"b","a":2,"b":1})");
}

}  // namespace
}  // namespace zarvo
