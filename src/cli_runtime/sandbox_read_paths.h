// The folders a program needs to read to run at all: its own folder, the
// prefix of a Homebrew-style keg, a node package's folders, and the same
// for the interpreter its "#!" line names (followed twice at most).
#pragma once

#include <string>
#include <vector>

#include "cli_runtime/path_env.h"

namespace zarvo {

// Adds to `out` (each once, by real path, blanks and missing folders
// skipped) the read paths of argv[0]: a path when it holds "/", else the
// file the lookup finds on the variables' PATH; nothing when it is not
// found. A relative path is taken in `cwd` (absolute), never in this
// program's own working folder; with no absolute `cwd` it adds nothing.
void collect_program_read_paths(const std::string& program, const CliVariables& vars, const std::string& cwd,
                                std::vector<std::string>& out);

}  // namespace zarvo
