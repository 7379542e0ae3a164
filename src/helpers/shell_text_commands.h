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

}  // namespace zarvo
