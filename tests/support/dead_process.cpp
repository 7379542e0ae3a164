// A reaped child's pid.
#include "support/dead_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zarvo::testing {

std::string dead_pid_text() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  EXPECT_GT(child, 0);
  EXPECT_EQ(waitpid(child, nullptr, 0), child);
  return std::to_string(child);
}

}  // namespace zarvo::testing
