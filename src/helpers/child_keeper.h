// The keeper of a child that must not leave anything behind: this program
// started again ("/proc/self/exe") with a marker argument, caught before
// `main` by a constructor of this file, so that it holds only a fresh copy
// of the program and none of the running program's memory. The keeper
// adopts the orphans of its tree (PR_SET_CHILD_SUBREAPER), starts the child
// (which gets SIGKILL when the keeper ends, PR_SET_PDEATHSIG), and kills
// every process of its tree when the child exits, when it gets SIGTERM,
// SIGHUP or SIGINT, and when the program ends (its parent-death signal is
// SIGTERM), also when the program was killed. It then ends as the child did.
//
// The spawner starts it (`child_spawn.cpp`): descriptor 3 is the write end
// of a pipe on which the keeper writes its child's id (a positive int) and
// the child, should its exec fail, the errno negated; the pipe ends once
// the child's program runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zarvo {

inline constexpr const char* kKeeperProgram = "/proc/self/exe";
inline constexpr int kKeeperErrorFd = 3;

// The keeper's argument list for running the first candidate of
// `candidates` that execs, with `argv`, for the program `parent`; the child
// adopts its own orphans too when `child_keeps_descendants`.
std::vector<std::string> keeper_argv(pid_t parent, bool child_keeps_descendants,
                                     const std::vector<std::string>& candidates, const std::vector<std::string>& argv);

struct KeeperReport {
  pid_t child = 0;  // 0: the keeper made none
  int error = 0;    // the child's exec failure, or the keeper's fork failure
};

// Reads the pipe to its end.
KeeperReport read_keeper_report(int fd);

}  // namespace zarvo
