// The redirections of a shell text as bash takes them: which name a file
// the command writes, which copy or close a descriptor, and which read a
// file in place of an argument (">&WORD" writes WORD unless it is a
// descriptor or "-").
#include <gtest/gtest.h>

#include "helpers/shell_text_commands.h"

namespace zarvo {
namespace {

struct RedirectionCase {
  const char* text;
  // The first command's words and the files it writes.
  std::vector<std::string> words;
  std::vector<std::string> written;
};

TEST(ShellTextRedirections, DescriptorCopiesWriteNothingAndEveryOtherWordIsAFile) {
  const std::vector<std::string> positional = {"bash", "p.sh", "/home/u/.bash_profile", "2"};
  const std::vector<RedirectionCase> cases = {
      {"cat \"$1\" >&\"$2\"", {"cat", "p.sh"}, {"/home/u/.bash_profile"}},
      {"cat \"$1\" >& \"$2\"", {"cat", "p.sh"}, {"/home/u/.bash_profile"}},
      {"cat a >&f", {"cat", "a"}, {"f"}},
      {"cat a 1>&f", {"cat", "a"}, {"f"}},
      {"cat a >&2x", {"cat", "a"}, {"2x"}},
      {"cat a &>f", {"cat", "a"}, {"f"}},
      {"cat a &>>f", {"cat", "a"}, {"f"}},
      {"cat a >|f", {"cat", "a"}, {"f"}},
      {"cat a >f>g", {"cat", "a"}, {"f", "g"}},
      {"cat a 2>&1>f", {"cat", "a"}, {"f"}},
      // Descriptors copied, moved or closed.
      {"cat a >&2", {"cat", "a"}, {}},
      {"cat a 2>&1", {"cat", "a"}, {}},
      {"cat a >&\"$3\"", {"cat", "a"}, {}},
      {"cat a >&-", {"cat", "a"}, {}},
      {"cat a 3>&2-", {"cat", "a"}, {}},
      {"cat a >& 2", {"cat", "a"}, {}},
      // A read of a file: no argument of the program, nothing written.
      {"python3 <&\"$1\"", {"python3"}, {}},
      {"cat <&0", {"cat"}, {}},
  };
  for (const RedirectionCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ShellTextReading reading = read_shell_text(std::string(c.text) + "; true", positional);
    if (!reading.commands || reading.commands->size() != 2u) {
      ADD_FAILURE() << "not read as one command and true";
      continue;
    }
    EXPECT_EQ((*reading.commands)[0].words, c.words);
    EXPECT_EQ((*reading.commands)[0].written, c.written);
  }
  // A redirection with no word after it is no form the reader takes.
  for (const char* text : {"cat a >&", "cat a >& ; true", "cat a &>", "cat > >f", "cat >& >f"})
    EXPECT_FALSE(read_shell_text(text, positional).commands.has_value()) << text;
}

}  // namespace
}  // namespace zarvo
