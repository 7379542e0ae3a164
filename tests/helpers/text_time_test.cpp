// Trimmed readings, character cuts and time stamp texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_texts.h"

namespace zarvo {
namespace {

TEST(TextCleanup, TrimmedReadings) {
  EXPECT_EQ(trimmed_nonempty(std::string("  \u3000")), std::nullopt);
  EXPECT_EQ(trimmed_nonempty(std::string(" a b ")), "a b");
  EXPECT_EQ(trimmed_nonempty(std::nullopt), std::nullopt);
  EXPECT_EQ(json_trimmed_string(Json(5)), std::nullopt);
  EXPECT_EQ(json_trimmed_string(Json(true)), std::nullopt);
  EXPECT_EQ(json_trimmed_string(Json(" x ")), "x");
  EXPECT_EQ(opt_json_trimmed_string(nullptr), std::nullopt);
  Json text(" y\n");
  EXPECT_EQ(opt_json_trimmed_string(&text), "y");
}

TEST(TextCleanup, TruncationCountsCharactersNotBytes) {
  struct Case {
    std::string text;
    size_t limit;
    std::string want;
  };
  const Case cases[] = {
      {"abcdef", 4, "abc\u2026"},
      {"abcd", 4, "abcd"},
      {"一二三四五六", 3, "一二\u2026"},
      {"abc", 0, "\u2026"},
      {"", 0, ""},
      {"ab", 1, "\u2026"},
      {"a", 1, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(truncate_with_ellipsis(c.text, c.limit), c.want) << c.text << " " << c.limit;
}

// Characters are counted alike whether ASCII runs are long or short around
// them: a well-formed sequence is one, an invalid byte is one.
TEST(TextCleanup, CharacterCountsOverAsciiRunsAndInvalidBytes) {
  struct Case {
    std::string text;
    size_t want;
  };
  const std::string run(13, 'a');
  const Case cases[] = {
      {"", 0},
      {"abcdefg", 7},
      {"abcdefgh", 8},
      {run + "一二" + run, 28},
      {"abcdefg一bcdefgh", 15},
      {std::string("abcdefg\x80", 8), 8},
      {run + "\xE4\xB8" + run, 28},                 // a cut sequence: two bytes, two
      {run + "\xF0\x9F\x98\x80" + "\xC3\xA9", 15},  // a four-byte and a two-byte sequence
      {std::string("\xED\xA0\x80", 3) + run, 16},   // a surrogate: three invalid bytes
  };
  for (const Case& c : cases) EXPECT_EQ(text_char_count(c.text), c.want) << c.text;
}

TEST(TextCleanup, NormaliseRemovesNulsJoinsLineEndsAndTrims) {
  std::string input = std::string("\0 line1\r\nline2\r ", 16);
  EXPECT_EQ(normalize_and_truncate(input, 100), "line1\nline2");
  EXPECT_EQ(normalize_and_truncate("a\rb", 100), "a\rb");
  // A NUL between the two halves of a line end still leaves one line feed.
  EXPECT_EQ(normalize_and_truncate(std::string("a\r\0\nb", 5), 100), "a\nb");
  EXPECT_EQ(normalize_and_truncate("  abcdef  ", 4), "abc\u2026");
}

TEST(TimeTexts, ReadingTimeStamps) {
  struct Case {
    std::string text;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"1700000000000", 1'700'000'000'000},
      {"1700000000", 1'700'000'000'000},
      {"+1700000000", 1'700'000'000'000},
      {"-1500000000", -1'500'000'000'000},
      {"123", std::nullopt},
      {"0", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"2024-01-02T03:04:05Z", 1'704'164'645'000},
      {"2024-01-02t03:04:05z", 1'704'164'645'000},
      {"2024-01-02 03:04:05.5+08:00", 1'704'135'845'500},
      {"2024-01-02 03:04:05.123456789Z", 1'704'164'645'123},
      {"2024-01-02", std::nullopt},
      {"2024-01-02T03:04:05", std::nullopt},
      {"2024-01-02T03:04:05Z ", 1'704'164'645'000},
      {"2024-01-02T03:04:05Zx", std::nullopt},
      {"2024-02-30T03:04:05Z", std::nullopt},
      {"2024-01-02T03:04:05+24:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_int_text(c.text), c.want) << c.text;
}

TEST(TimeTexts, WritingTimeStamps) {
  struct Case {
    int64_t millis;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1'700'000'000'123, "2023-11-14T22:13:20.123Z"},
      {1'700'000'000'500, "2023-11-14T22:13:20.5Z"},
      {1'700'000'000'120, "2023-11-14T22:13:20.12Z"},
      {1'700'000'000'007, "2023-11-14T22:13:20.007Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
      {253'402'300'800'000, std::nullopt},
      {-62'167'219'200'000, "0000-01-01T00:00:00Z"},
      {-62'167'219'200'001, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(millis_to_rfc3339(c.millis), c.want) << c.millis;
  EXPECT_EQ(parse_timestamp_millis(now_iso_text()).has_value(), true);
}

TEST(TimeTexts, StoredTimesShownReadable) {
  EXPECT_EQ(millis_text_to_rfc3339(" 1700000000000 "), "2023-11-14T22:13:20Z");
  EXPECT_EQ(millis_text_to_rfc3339("abc"), "abc");
  EXPECT_EQ(millis_text_to_rfc3339("-5000000000"), "");
  EXPECT_EQ(millis_text_to_rfc3339(""), "");
  EXPECT_EQ(millis_text_to_rfc3339(" 42 "), "42");
  EXPECT_EQ(millis_text_to_rfc3339("9223372036854775807"), "9223372036854775807");
}

}  // namespace
}  // namespace zarvo
