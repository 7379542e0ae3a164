// Running an outside program as a child process: an argument list (never a
// shell string), its own process group, standard output and standard error
// read together so that a large answer cannot block the child, optional
// bytes on standard input, and a time limit after which the group is killed.
// Every child ends with the program (a parent-death signal).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/owned_fd.h"

namespace zarvo {

struct ChildSpawnOptions {
  // The child gets SIGKILL when the program ends, also when the program is
  // killed. Only a child meant to outlive the program (the desktop's opener
  // of a file the user asked to see) goes without.
  bool ends_with_program = true;
  // The child adopts the orphans of its descendants (PR_SET_CHILD_SUBREAPER),
  // so that while it lives every process it started, also one that left its
  // session, stays in its tree (`process_tree.h` ends them).
  bool keeps_its_descendants = false;
  // The child runs under a keeper (`child_keeper.h`): a small process of
  // this program that adopts what the child leaves behind, so that nothing
  // the child started outlives it, the keeper's SIGTERM or the program's
  // end (also by SIGKILL). The id answered is the keeper's, and its exit is
  // the child's; `kept_child` gets the child's own.
  bool kept = false;
  // Bounds set in the child before exec, kept by all it starts: its address
  // space (RLIMIT_AS) and CPU time (RLIMIT_CPU, each process); 0: none.
  uint64_t address_space_limit = 0;
  uint64_t cpu_seconds_limit = 0;
  // "cgroup.procs" files (open for writing) the child joins before exec.
  std::vector<int> cgroup_procs_fds;
  // The child and what it starts write no core file (RLIMIT_CORE 0), so a
  // crash leaves none of its memory on the disk.
  bool no_core_dumps = false;
  // The child and all it starts get the machine's network and nothing
  // local through it: they may not listen for connections (listen(2) fails,
  // and io_uring, which could listen past that, is not there), so a command
  // that shares the network cannot stand in for a local server; and they
  // open no local socket (socket(AF_UNIX, …) and a datagram socketpair
  // fail), so none reaches a socket of the session by its abstract name (a
  // bus, an X display) or by a path. Set with no new privileges; a call of
  // another architecture's ends the process. `sandboxed_command` sets it
  // for every view given the network.
  bool network_only = false;
  // Descriptors the child keeps, from `first_passed_fd` on in the order
  // given (a content tool's input files, opened and judged by the program;
  // the folders of a confined run's view): every other descriptor is
  // closed. `kMostPassedFds` at most.
  std::vector<int> passed_fds;
};

// Where the child finds the first of its passed descriptors: 3, or 4 under a
// keeper, whose pipe holds 3.
int first_passed_fd(const ChildSpawnOptions& options);

// The most descriptors a child is handed beside its standard streams.
inline constexpr int kMostPassedFds = 512;

struct ChildProcessRequest {
  // argv[0] is the program; a name without "/" is looked up on PATH.
  std::vector<std::string> argv;
  // Written to standard input, which is then closed; without it standard
  // input is /dev/null.
  std::optional<std::string> stdin_bytes;
  // 0: no limit of the runner's own.
  std::chrono::milliseconds time_limit{0};
  // The folder the program starts in; without it, the caller's.
  std::optional<std::string> working_dir;
  // "NAME=value" entries set for the program on top of the inherited
  // environment (a name given here replaces the inherited value).
  std::vector<std::string> extra_env;
  // false: the program gets `extra_env` alone, none of this program's
  // variables (a confined road's child).
  bool inherit_env = true;
  // Bytes of standard output past which the group is killed and the output
  // marked; 0: no limit.
  size_t stdout_limit = 0;
  // The same for standard error.
  size_t stderr_limit = 0;
  ChildSpawnOptions spawn_options;
};

struct ChildProcessOutput {
  bool exited = false;  // ended by exit (else by a signal)
  int exit_code = 0;    // when exited
  int signal = 0;       // when not exited
  bool timed_out = false;
  bool stdout_limit_exceeded = false;
  bool stderr_limit_exceeded = false;
  // Killed because the work that started it was stopped (`cancel_scope.h`).
  bool cancelled = false;
  std::string stdout_bytes;
  std::string stderr_bytes;

  bool success() const { return exited && exit_code == 0; }
};

// The exit status as the system words it: "exit status: 7" or "signal: 9".
std::string child_exit_status_text(const ChildProcessOutput& output);

// Starts the program and waits for it. Failures to start, write or wait
// answer the system's error text; the program's own failure is in the output.
// Inside a `CancelScope` the wait ends, and the child's group is killed, once
// the scope's stop flag is set.
Result<ChildProcessOutput> run_child_process(const ChildProcessRequest& request);

// Starts argv[0] (looked up on PATH when it has no "/") in a process group
// of its own, SIGPIPE at its default, with the descriptors as its standard
// input (-1: /dev/null), output and error (-1: the program's own), in
// `working_dir` when given, with the environment `envp`. Answers the child's
// id or the system's error text.
// Every child of the program starts here (`child_spawn.cpp`).
Result<pid_t> spawn_in_own_process_group(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd,
                                         int stderr_fd, const std::optional<std::string>& working_dir,
                                         char* const* envp, const ChildSpawnOptions& options = {},
                                         pid_t* kept_child = nullptr);

// A pipe whose two ends close on exec; false (errno set) when none is made.
bool make_cloexec_pipe(OwnedFd& read_end, OwnedFd& write_end);

// Turns off SIGPIPE for the whole process (once): a child that closes its
// standard input early must give a write error, not end the application.
void ignore_sigpipe_once();

}  // namespace zarvo
