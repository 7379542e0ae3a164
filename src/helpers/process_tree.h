// The processes below a child, read from /proc: a server started with
// `keeps_its_descendants` holds every process it started in its tree (also
// one that left its session or lost its parent), and these end them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace zarvo {

// The live processes below `root` (not `root` itself), parents before their
// children; ended processes not yet reaped are left out.
std::vector<pid_t> process_descendants(pid_t root);

struct ProcessTreeUsage {
  uint64_t processes = 0;     // `root` and the live processes below it
  uint64_t memory_bytes = 0;  // resident memory of their own (shared program pages left out)
  double cpu_seconds = 0;     // user and system time, their waited children's included
};

// What `root` and the processes below it hold now.
ProcessTreeUsage process_tree_usage(pid_t root);

// Ends every process below `root` and leaves `root` running: each is first
// stopped, so that none starts another meanwhile, then all are killed.
void kill_process_descendants(pid_t root);

}  // namespace zarvo
