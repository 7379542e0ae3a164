// The window's replies written in ASCII: the page parses the same value from
// them, characters past ASCII (past U+FFFF too) as escapes, and a text that
// is all ASCII or holds bytes that are not UTF-8 is kept as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/ascii_json_text.h"

namespace zarvo {
namespace {

bool all_ascii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

TEST(AsciiJsonText, SameValueInAscii) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {R"({"title":"会话 1","n":2})", R"({"title":"\u4f1a\u8bdd 1","n":2})"},
      {R"(["é","ß","€"])", R"(["\u00e9","\u00df","\u20ac"])"},
      // Past U+FFFF: a surrogate pair, as a script writes it.
      {R"(["😀x"])", R"(["\ud83d\ude00x"])"},
      // Escapes already in the text stay as they are.
      {R"(["\"\\\u0001中"])", R"(["\"\\\u0001\u4e2d"])"},
  };
  for (const auto& c : cases) {
    const std::string written = ascii_json_text(c.text);
    EXPECT_EQ(written, c.written) << c.text;
    EXPECT_TRUE(all_ascii(written)) << c.text;
    EXPECT_EQ(nlohmann::json::parse(written), nlohmann::json::parse(c.text)) << c.text;
  }
}

TEST(AsciiJsonText, AsciiAndBrokenBytesKept) {
  EXPECT_EQ(ascii_json_text(R"({"a":[1,true,null,"x"]})"), R"({"a":[1,true,null,"x"]})");
  EXPECT_EQ(ascii_json_text(""), "");
  // A lone continuation byte, a cut-off sequence, an overlong form and an
  // encoded surrogate are not UTF-8: their bytes stay, the rest is written.
  const std::string broken = std::string("[\"\x80") + "中\xE4\xB8" + "\xC0\xAF" + "\xED\xA0\x80\"]";
  EXPECT_EQ(ascii_json_text(broken), std::string("[\"\x80") + "\\u4e2d\xE4\xB8" + "\xC0\xAF" + "\xED\xA0\x80\"]");
}

// Appending writes exactly what the whole-text form answers, after what the
// buffer held, and grows the buffer once, to the written size.
TEST(AsciiJsonText, AppendedAsTheWholeTextIsWritten) {
  std::string long_text = "[";
  for (int i = 0; i < 5000; ++i) long_text += R"({"id":"s-)" + std::to_string(i) + R"(","title":"历史会话 😀"},)";
  long_text += "null]";
  const std::string texts[] = {R"({"title":"会话 1","n":2})",
                               R"(["\"\\\u0001中"])",
                               R"({"a":[1,"x"]})",
                               "",
                               std::string("[\"\x80") + "中\xE4\xB8" + "\xC0\xAF" + "\xED\xA0\x80\"]",
                               long_text};
  for (const std::string& text : texts) {
    std::string out = "prefix ";
    append_ascii_json_text(out, text);
    EXPECT_EQ(out, "prefix " + ascii_json_text(text)) << text.substr(0, 40);
    std::string fresh;
    append_ascii_json_text(fresh, text);
    if (fresh.size() > 64) {
      EXPECT_EQ(fresh.capacity(), fresh.size()) << text.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace zarvo
