// Running this test program again, with a filter, inside a private mount
// namespace (in a user namespace of its own when not root), which the
// caller's set-up shapes before the program starts there: the small disk
// (support/small_disk.h) and the other layout of the system folders
// (support/other_bin_layout.h) are made so.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::testing {

struct PrivateMountRun {
  // Why the namespace could not be made (then nothing ran).
  std::optional<std::string> unavailable;
  int exit_code = -1;
  std::string output;
};

struct PrivateMountRerun {
  std::string filter;
  // Variables ("NAME=value") the run is given in place of any of that name.
  std::vector<std::string> env;
  // Done in the child once its mounts are private, before the exec: plain
  // system calls on texts made before the fork (the test program may hold
  // other threads). Answers what failed (errno says why), or nullptr.
  std::function<const char*()> set_up;
};

// Runs this program with "--gtest_filter=" + `filter` in the namespace.
PrivateMountRun run_in_private_mounts(const PrivateMountRerun& rerun);

// Expects every test of a run to have passed, and at least one to have
// run; `said` goes with a failed exit.
void expect_run_passed(int exit_code, const std::string& output, const std::string& said);

}  // namespace zarvo::testing
