// The bounded count reader and the character cut the search tools share.
#include <gtest/gtest.h>

#include "tools/workspace_search/bounded_options.h"

namespace zarvo {
namespace {

TEST(BoundedOptions, CountsReadFromIntegersAndDigitStrings) {
  const struct {
    Json value;
    uint64_t expected;
  } cases[] = {
      {7, 7},
      {0, 0},
      {500, 100},
      {"7", 7},
      {"+7", 7},
      {" 7 ", 7},
      {"-7", 20},
      {7.5, 20},
      {7.0, 20},
      {true, 20},
      {"", 20},
      {"+", 20},
      {"-", 20},
      {"7a", 20},
      {-1, 20},
      {nullptr, 20},
      {"99999999999999999999", 20},  // beyond 64 bits
      {"18446744073709551615", 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_bounded_usize(Json{{"limit", c.value}}, "limit", 20, 100), c.expected) << c.value.dump();
  }
  EXPECT_EQ(json_bounded_usize(Json::object(), "limit", 20, 100), 20u);
  EXPECT_EQ(json_bounded_usize(Json::array({1}), "limit", 20, 100), 20u);
}

TEST(BoundedOptions, TruncateCountsCharactersNotBytes) {
  EXPECT_EQ(truncate_chars("a\xC3\xA9"
                           "cde",
                           2),
            "a\xC3\xA9");
  EXPECT_EQ(truncate_chars("abc", 3), "abc");
  EXPECT_EQ(truncate_chars("abc", 5), "abc");
  EXPECT_EQ(truncate_chars("abc", 0), "");
  EXPECT_EQ(truncate_chars("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace zarvo
