// The simple commands of a shell's command text (`sh -c TEXT` or a script's
// lines), for telling what the text runs: only the plainest forms are read
// (words, quotes, the positional parameters, redirections to files, and the
// separators ; && || | & and new lines). Anything else a shell would make
// more of (command substitution, globs, variables other than positional
// ones, assignments, compound commands, functions, here documents, changes
// of folder, sourcing, eval) leaves the text not understood: none.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// `positional`: $0, $1, … as the shell would be given them.
std::optional<std::vector<std::vector<std::string>>> shell_text_commands(const std::string& text,
                                                                         const std::vector<std::string>& positional);

// One simple command of a text, with the files its redirections write.
struct ShellTextCommand {
  std::vector<std::string> words;
  // Each file a redirection of it opens for writing, as named: ">", ">>",
  // ">|", "<>", "&>", "&>>", and ">&" with a word that is no descriptor.
  std::vector<std::string> written;
};

struct ShellTextReading {
  // None where the text holds a form the reader does not take.
  std::optional<std::vector<ShellTextCommand>> commands;
  // Where there are none, the construct that ended the reading as the text
  // writes it ("cd", "$(", "*", "FOO="); empty where none can be named.
  std::string unread;
  // The positional parameters expanded outside double quotes ("$1",
  // "${2}"), in order: the shell splits their values at white space and
  // matches each piece as a pattern against the files of the folder it runs
  // in, so the words read here are not the words the program gets.
  std::vector<std::string> unquoted;
};

// The commands of `text` as above, each with what it writes.
ShellTextReading read_shell_text(const std::string& text, const std::vector<std::string>& positional);

}  // namespace zarvo
