// The program's CLI runtime from outside once more with /bin, /sbin, /lib
// and /lib64 the other way round from this machine.
#include <gtest/gtest.h>

#include "support/other_bin_layout.h"

namespace zarvo {
namespace {

TEST(CliProgramLayouts, TheProgramPassesOnTheOtherLayout) {
  testing::expect_passes_in_other_bin_layout("CliProgram.*:CliInstallProgram.*:CliDaemonFolders.*");
}

}  // namespace
}  // namespace zarvo
