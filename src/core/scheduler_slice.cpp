// Short scheduler turns through sched_setattr: the fair class's runtime field
// is the turn a thread asks for (the kernel holds it between 0.1 and 100 ms).
#include "core/scheduler_slice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zarvo {

namespace {

// The kernel's sched_attr, as its headers give it (not every libc does).
struct SchedAttr {
  uint32_t size;
  uint32_t sched_policy;
  uint64_t sched_flags;
  int32_t sched_nice;
  uint32_t sched_priority;
  uint64_t sched_runtime;
  uint64_t sched_deadline;
  uint64_t sched_period;
  uint32_t sched_util_min;
  uint32_t sched_util_max;
};

// The one flag the read settings carry that a request keeps: children of a
// thread started with it begin from the default settings.
constexpr uint64_t kResetOnFork = 0x01;

}  // namespace

Status request_short_scheduler_slice(uint64_t slice_ns) {
#if defined(SYS_sched_setattr) && defined(SYS_sched_getattr)
  // The thread's own settings (its nice value, its reset-on-fork flag, a
  // policy the user chose) are kept; only a thread of the normal policy asks
  // for a turn.
  SchedAttr attr{};
  if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0)
    return Error{std::string("sched_getattr: ") + std::strerror(errno)};
  if (attr.sched_policy != SCHED_OTHER) return Error{"the thread does not run under the normal policy"};
  attr.size = sizeof attr;
  attr.sched_flags &= kResetOnFork;
  attr.sched_runtime = slice_ns;
  if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0)
    return Error{std::string("sched_setattr: ") + std::strerror(errno)};
  return ok_status();
#else
  (void)slice_ns;
  return Error{"sched_setattr is not available"};
#endif
}

}  // namespace zarvo
