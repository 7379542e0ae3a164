// Reading and writing one UTF-8 code point: the well-formed lengths, and the
// byte sequences that must not decode (cut, stray, overlong, surrogate, too
// large), which the text walkers and the JSON reader rely on refusing.
#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

TEST(Utf8Codec, WellFormedSequencesRoundTrip) {
  struct Case {
    std::string bytes;
    char32_t cp;
  };
  const Case cases[] = {
      {"A", U'A'},
      {"\xC2\x80", 0x80},
      {"\xDF\xBF", 0x7FF},
      {"\xE0\xA0\x80", 0x800},
      {"\xE4\xB8\xAD", 0x4E2D},  // 中
      {"\xEF\xBF\xBF", 0xFFFF},
      {"\xF0\x90\x80\x80", 0x10000},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const Case& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(utf8_decode_at(c.bytes, 0, cp), c.bytes.size()) << c.bytes;
    EXPECT_EQ(cp, c.cp) << c.bytes;
    std::string written;
    utf8_append(written, c.cp);
    EXPECT_EQ(written, c.bytes);
  }
}

TEST(Utf8Codec, MalformedSequencesDecodeToNothing) {
  const std::string cases[] = {
      "\x80",              // a continuation byte alone
      "\xC3",              // cut after the lead byte
      "\xE4\xB8",          // cut in the middle
      "\xC3\x41",          // a lead byte followed by ASCII
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong in three bytes
      "\xF0\x80\x80\xAF",  // overlong in four bytes
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // a lead byte no code point starts with
      "\xFF",
  };
  for (const std::string& bytes : cases) {
    char32_t cp = U'?';
    EXPECT_EQ(utf8_decode_at(bytes, 0, cp), 0u) << ::testing::PrintToString(bytes);
    EXPECT_EQ(cp, U'?') << "a refused sequence leaves the code point alone";
    EXPECT_FALSE(is_valid_utf8(bytes)) << ::testing::PrintToString(bytes);
  }
}

TEST(Utf8Codec, DecodesAtAnOffset) {
  const std::string text = "a\xE4\xB8\xAD\xC3";
  char32_t cp = 0;
  EXPECT_EQ(utf8_decode_at(text, 1, cp), 3u);
  EXPECT_EQ(cp, 0x4E2Du);
  EXPECT_EQ(utf8_decode_at(text, 4, cp), 0u) << "the last lead byte has no continuation";
}

TEST(Utf8Codec, RemovesEveryWhiteSpaceCharacter) {
  // ASCII blanks, an ideographic space and a no-break space go; a stray
  // byte and the letters around them stay.
  EXPECT_EQ(remove_white_space(" my \tclip\u3000.MP4\u00a0"), "myclip.MP4");
  EXPECT_EQ(remove_white_space("9 ： 16"), "9：16");
  EXPECT_EQ(remove_white_space("a\xff"
                               "b c"),
            "a\xff"
            "bc");
  EXPECT_EQ(remove_white_space(" \n "), "");
}

}  // namespace
}  // namespace zarvo
