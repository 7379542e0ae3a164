// Whether a process still runs, read from /proc: a process that ended but
// is not yet reaped (its parent may be a process the test does not own)
// counts as ended. Also the command lines of the processes running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::testing {

bool process_runs(pid_t pid);
// The text of a /proc file, read with plain reads: a process that ends while
// it is read gives what was read (nothing for one already gone), never a
// stream exception.
std::string read_proc_file(const std::string& path);

// Every process's command line, its words joined by spaces, with its id; a
// process that ends while it is read has an empty line.
struct ProcessCommandLine {
  pid_t pid = 0;
  std::string line;
};
std::vector<ProcessCommandLine> process_command_lines();

// Looks again until the process has ended or `limit` passed; whether it ended.
bool wait_until_process_ends(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The process ids a fixture wrote to a file, one a line.
std::vector<pid_t> read_pid_lines(const std::filesystem::path& file);

// A shell line that starts `sleep <seconds>` in a session of its own and
// writes its id to `file` (through a temporary file, so the file appears
// whole).
std::string detached_sleeper_script(const std::filesystem::path& file, const std::string& seconds);

}  // namespace zarvo::testing
