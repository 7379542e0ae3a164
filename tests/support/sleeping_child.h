// A stand-in for a streaming curl child: `sleep 30` in a process group of its
// own, for tests that check a cancel kills it.
#pragma once

#include <sys/types.h>

namespace zarvo::testing {

// The child's id; -1 when it could not be started.
pid_t spawn_sleeping_group_child();

}  // namespace zarvo::testing
