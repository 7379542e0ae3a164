// A control group of its own for one run, where the machine lets the
// program make one: a leaf below the program's own group, in the unified
// hierarchy (cgroup v2) when it offers the pids and memory controllers
// there, else in the v1 hierarchies of those controllers. The kernel then
// holds the run to `pids.max` and the memory bound (forks past it fail; past
// the memory bound the group's out-of-memory killer ends a process), and the
// group reaches every process of the run, also one that left its session.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helpers/owned_fd.h"
#include "helpers/run_limits.h"

namespace zarvo {

struct RunCgroup {
  bool unified = false;
  std::string pids_dir;    // empty: no pids controller for the run
  std::string memory_dir;  // empty: no memory controller for the run
  // "cgroup.procs" of each folder, opened for writing: the child writes "0"
  // to each before exec, so it and all it starts belong to the group.
  std::vector<std::shared_ptr<OwnedFd>> procs_files;
};

// A fresh leaf named `name` with the bounds written, or none when no group
// can be made here (no hierarchy with the controllers, no right to write
// it, or groups turned off).
std::optional<RunCgroup> make_run_cgroup(const RunLimits& limits, const std::string& name);

// The descriptors of `procs_files`, for the child.
std::vector<int> run_cgroup_join_fds(const RunCgroup& group);

// Whether the group met a bound: forks refused at `pids.max`, or a process
// ended by the group's out-of-memory killer.
RunLimitHit run_cgroup_limit_hit(const RunCgroup& group);

// Kills what is left in the group and removes its folders.
void remove_run_cgroup(const RunCgroup& group);

// Off: no run gets a group (the watcher alone bounds it). For tests of that
// path; on by default.
void set_run_cgroups_allowed(bool allowed);

}  // namespace zarvo
