// The road of the program's own fetches, installs and looks at a repository:
// git cloning a skill's repository, git naming a workspace's branch. What
// such a program reads may be written by the agent's commands (a workspace's
// ".git/config", a checkout's ".git/hooks"), so it runs confined by
// bubblewrap: its own namespaces, the network only when the job needs it,
// the system folders and its own program's folder read-only, the folders it
// reads read-only, one work folder writable (made by the caller in the data
// folder, out of every confined run's view), an empty HOME (a private
// /tmp), and no variable of this program but the ones named here (the
// proxy settings when it fetches). Variables travel in bwrap's environment
// block, never on a command line. What is kept afterwards is copied out of
// the work folder by the caller.
//
// git on this road runs with hooks, fsmonitor, pager, templates, the system
// and the user's config, credential helpers and ssh off, and only the
// protocols the job names (`confined_git_argv`). No other code starts git
// (tests/layers/child_roads_test.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/child_process.h"

namespace zarvo {

struct ConfinedRun {
  // argv[0]: a name looked up on this program's PATH, or a path.
  std::vector<std::string> argv;
  // The machine's network (a fetch); else its own loopback only.
  bool network = false;
  // The one folder it may write: a folder the caller made in the data
  // folder for this run. The run starts in it unless `cwd` is given.
  std::optional<std::filesystem::path> work_folder;
  // Folders and files it reads, shown read-only at their real paths.
  std::vector<std::string> read_paths;
  // Where it starts, inside the view; "/tmp" when neither is given.
  std::string cwd;
  // "NAME=value" entries it gets besides PATH, HOME and LC_ALL.
  std::vector<std::string> env;
  std::chrono::milliseconds time_limit{0};
  size_t stdout_limit = 0;
  size_t stderr_limit = 0;
};

// Runs the program in its view and waits for it (a `CancelScope` stops
// it). The sandbox's own failure is an error ("应用任务沙箱不可用：…"),
// never the program's output.
Result<ChildProcessOutput> run_confined_program(const ConfinedRun& run);

// The protocols git may fetch over: https, and http when the address is
// plain http (one the address rules let through: the person's own server,
// or the tests' loopback); none for a git that fetches nothing.
struct ConfinedGitProtocols {
  bool https = false;
  bool http = false;
};

// git's command on the road: the program, then the settings that keep
// every file of the repository from starting a program or reaching out
// (hooks, fsmonitor, pager, ssh, credential helpers, the protocols beyond
// those given), then `args`.
std::vector<std::string> confined_git_argv(const ConfinedGitProtocols& protocols, const std::vector<std::string>& args);

// The variables git gets on the road: no system or user config, no
// prompt, no optional locks.
std::vector<std::string> confined_git_env();

}  // namespace zarvo
