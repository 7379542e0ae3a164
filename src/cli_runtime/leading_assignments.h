// "NAME=value" words before a command's program, as a shell would take
// them. A command is started as its words, not through a shell, so such a
// word would be taken for the program's name; those of variables known to
// load nothing (`helpers/inert_words.h`) are handed to env, which sets them
// as the shell would, and any other is refused with the reason in words.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

// `argv` with its leading assignments read: unchanged where it has none,
// else `env NAME=value … program …`; an error naming the first variable not
// known to load nothing, or saying that no program follows them.
Result<std::vector<std::string>> read_leading_assignments(const std::vector<std::string>& argv);

}  // namespace zarvo
