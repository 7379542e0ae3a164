// A text the reader does not take names the construct that stopped it, so
// the person is told what the app could not read.
#include <gtest/gtest.h>

#include "helpers/shell_text_commands.h"

namespace zarvo {
namespace {

TEST(ShellTextUnread, TheConstructThatStopsTheReadingIsNamed) {
  const std::vector<std::string> positional = {"sh"};
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"cd sub && python3 ../fetch.py https://example.test/", "cd"},
      {"FOO=1 python3 a.py", "FOO="},
      {"echo $(id)", "$("},
      {"echo $HOME/x", "$HOME"},
      {"echo ${PATH}", "${PATH}"},
      {"ls *.py", "*"},
      {"echo `id`", "`"},
      {"echo \"a\\b\"", "\\"},
      {"diff <(ls a) b", "<("},
      {"cat <<EOF", "<<"},
      {"if true; then ls; fi", "if"},
  };
  for (const auto& [text, construct] : cases) {
    const ShellTextReading reading = read_shell_text(text, positional);
    EXPECT_FALSE(reading.commands) << text;
    EXPECT_EQ(reading.unread, construct) << text;
  }
  // A text read whole names nothing.
  EXPECT_TRUE(read_shell_text("python3 sub/fetch.py a && ls", positional).commands);
  EXPECT_EQ(read_shell_text("python3 sub/fetch.py a && ls", positional).unread, "");
}

}  // namespace
}  // namespace zarvo
