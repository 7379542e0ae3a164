// The sandbox tests on both layouts of the system folders, whatever the
// machine has: this test program runs again, with a filter, inside a
// private mount namespace whose root holds /bin, /sbin, /lib and /lib64 the
// other way round (real folders where the machine has links into /usr,
// links into /usr where it has folders; the files are the same).
#pragma once

#include <string>

#include "support/private_mount_run.h"

namespace zarvo::testing {

struct OtherLayoutRun {
  PrivateMountRun run;
  // The folders whose layout was turned ("/bin -> usr/bin became a folder").
  std::string turned;
};

// True inside such a run, which starts no further one.
bool in_other_bin_layout();

// Runs this program with "--gtest_filter=" + `filter` in the other layout.
OtherLayoutRun run_in_other_bin_layout(const std::string& filter);

// The body of a test: says so and skips when no mount namespace can be
// made here, otherwise expects every test of the filter to pass (and at
// least one to run).
void expect_passes_in_other_bin_layout(const std::string& filter);

}  // namespace zarvo::testing
