// The shared readers of time stamps and optional texts.
#include <gtest/gtest.h>

#include "helpers/chat_text_readers.h"
#include "session/chatroom_session_items.h"

namespace zarvo {
namespace {

TEST(TextReaders, MillisAndSortKeys) {
  struct Case {
    const char* text;
    int64_t millis;
    int64_t sort_key;
  };
  for (const Case& c : std::vector<Case>{{" 1700000000000 ", 1700000000000, 1700000000000},
                                         {" 42 ", 42, 42},
                                         {"-7", -7, -7},
                                         {"+", 0, 0},
                                         {"-", 0, 0},
                                         {"12a", 0, 0},
                                         {"99999999999999999999", 0, 0},
                                         {"1970-01-01T00:00:01Z", 0, 1000},
                                         {"2024-01-01", 0, 0},
                                         {"", 0, 0}}) {
    EXPECT_EQ(parse_millis_or_zero(c.text), c.millis) << c.text;
    EXPECT_EQ(timestamp_sort_key(c.text), c.sort_key) << c.text;
  }
  EXPECT_EQ(keep_if_not_blank(std::string(" a ")), " a ");
  EXPECT_FALSE(keep_if_not_blank(std::string("  ")));
  EXPECT_FALSE(keep_if_not_blank(std::nullopt));
}

}  // namespace
}  // namespace zarvo
