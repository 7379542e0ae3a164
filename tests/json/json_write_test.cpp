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
      {1.0, "1.0"},          {0.5, "0.5"},        {0.00001, "0.00001"}, {0.000001, "1e-6"},
      {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {2.5e-7, "2.5e-7"}, {0.0, "0.0"},
      {-0.0, "-0.0"},        {-1.5, "-1.5"},      {123.456, "123.456"}, {1.2345e20, "1.2345e+20"},
      {0.1, "0.1"},          {100.0, "100.0"},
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

TEST(JsonWrite, PrettyAndCompactLayouts) {
  Json v = Json::parse(R"({"b":[1,2.0,{}],"a":{"y":[],"x":null},"c":"s"})");
  EXPECT_EQ(json_compact_text(v), R"({"a":{"x":null,"y":[]},"b":[1,2.0,{}],"c":"s"})");
  EXPECT_EQ(json_pretty_text(v),
            "{\n  \"a\": {\n    \"x\": null,\n    \"y\": []\n  },\n  \"b\": [\n    1,\n    2.0,\n    {}\n  ],\n"
            "  \"c\": \"s\"\n}");
}

}  // namespace
}  // namespace zarvo
