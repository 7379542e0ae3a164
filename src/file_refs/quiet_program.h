// Running a desktop helper program (an opener, a clipboard copier) with an
// argument list, its output discarded and its exit waited for. Such helpers
// often leave a process behind (a file manager, a clipboard server) that
// would hold captured pipes open, so nothing is captured.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

struct QuietExit {
  bool exited = false;
  int exit_code = 0;
  int signal = 0;
  bool success() const { return exited && exit_code == 0; }
};

// The program's exit, or the text of why it could not start. `stdin_fd` -1:
// /dev/null.
Result<QuietExit> run_program_quietly(const std::vector<std::string>& argv, int stdin_fd = -1);

// "exit status: 3" or "signal: 9".
std::string quiet_exit_text(const QuietExit& exit);

}  // namespace zarvo
