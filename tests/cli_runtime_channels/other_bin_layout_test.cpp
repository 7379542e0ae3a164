// The channel tests that run sandboxed commands once more with /bin, /sbin,
// /lib and /lib64 the other way round from this machine.
#include <gtest/gtest.h>

#include "support/other_bin_layout.h"

namespace zarvo {
namespace {

TEST(CliChannelLayouts, SandboxedChannelsPassOnTheOtherLayout) {
  testing::expect_passes_in_other_bin_layout("CliInstall.*:CliToolChannels.*:CliRouter.*:CliViewBodies.*");
}

}  // namespace
}  // namespace zarvo
