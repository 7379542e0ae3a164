// Helper programs run without captured output.
#include "file_refs/quiet_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/paths.h"
#include "helpers/child_process.h"

extern char** environ;

namespace zarvo {

Result<QuietExit> run_program_quietly(const std::vector<std::string>& argv, int stdin_fd) {
  int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_out < 0) return Error{errno_error_text(errno)};
  auto pid = spawn_in_own_process_group(argv, stdin_fd, null_out, null_out, std::nullopt, environ);
  ::close(null_out);
  if (!pid.ok()) return std::move(pid).take_error();
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{errno_error_text(errno)};
  }
  QuietExit exit;
  exit.exited = WIFEXITED(status);
  exit.exit_code = exit.exited ? WEXITSTATUS(status) : 0;
  exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return exit;
}

std::string quiet_exit_text(const QuietExit& exit) {
  ChildProcessOutput output;
  output.exited = exit.exited;
  output.exit_code = exit.exit_code;
  output.signal = exit.signal;
  return child_exit_status_text(output);
}

}  // namespace zarvo
