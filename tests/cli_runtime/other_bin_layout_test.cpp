// The sandbox tests of this program once more with /bin, /sbin, /lib and
// /lib64 the other way round from this machine (links into /usr, or folders).
#include <gtest/gtest.h>

#include "support/other_bin_layout.h"

namespace zarvo {
namespace {

TEST(CliSandboxLayouts, SandboxTestsPassOnTheOtherLayout) {
  testing::expect_passes_in_other_bin_layout(
      "CliSandboxArgv.*:CliSandboxPolicy.*:CliConfinement.*:CliDetection.*:CliSandboxFailure.*:CliIntrospection.*:"
      "CliExecutions.*:CliVerify.*");
}

}  // namespace
}  // namespace zarvo
