// The shell tool's word splitter: quotes, escapes, comments and the
// characters a shell would treat specially but this splitter does not.
#include <gtest/gtest.h>

#include "tools/shell/shell_words.h"

namespace zarvo {
namespace {

using Words = std::vector<std::string>;

TEST(ShellWords, SplitsAsAPosixShellReadsWords) {
  const struct {
    std::string text;
    Words words;
  } cases[] = {
      {R"(echo 'a b' c\ d)", {"echo", "a b", "c d"}},
      {R"(say "q\"uote" "back\nslash")", {"say", "q\"uote", "back\\nslash"}},
      {R"("a\$b\`c\\d")", {"a$b`c\\d"}},
      {"ls | wc", {"ls", "|", "wc"}},
      {"a > b && c $HOME", {"a", ">", "b", "&&", "c", "$HOME"}},
      {"''", {""}},
      {"x '' y", {"x", "", "y"}},
      {"a'b'\"c\"d", {"abcd"}},
      {"line\\\ncontinued", {"linecontinued"}},
      {"first \\\n second", {"first", "second"}},
      {"\"multi\\\nline\"", {"multiline"}},
      {"tab\tsep\nnewline", {"tab", "sep", "newline"}},
      {"cr\r here", {"cr\r", "here"}},  // carriage return is a word character
      {"\r", {"\r"}},
      {"a#b", {"a#b"}},  // "#" comments only where a word would start
      {"run # the rest\nnext", {"run", "next"}},
      {"end\\", {"end\\"}},  // a trailing backslash stays
      {"\\", {"\\"}},
      {"caf\xC3\xA9 \xE2\x9C\x93", {"caf\xC3\xA9", "\xE2\x9C\x93"}},
      {"# only a comment", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    auto words = split_shell_words(c.text);
    ASSERT_TRUE(words.ok()) << c.text << ": " << words.error();
    EXPECT_EQ(*words, c.words) << c.text;
  }
}

TEST(ShellWords, AnOpenQuoteIsAnError) {
  for (const char* text : {"echo \"open", "echo 'open", "echo \"ends in escape\\", "'"}) {
    auto words = split_shell_words(text);
    ASSERT_FALSE(words.ok()) << text;
    EXPECT_EQ(words.error(), "missing closing quote") << text;
  }
}

}  // namespace
}  // namespace zarvo
