// The sleeping stand-in child.
#include "support/sleeping_child.h"

#include <spawn.h>

extern char** environ;

namespace zarvo::testing {

pid_t spawn_sleeping_group_child() {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
  if (posix_spawnp(&pid, "sleep", nullptr, &attr, argv, environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  return pid;
}

}  // namespace zarvo::testing
