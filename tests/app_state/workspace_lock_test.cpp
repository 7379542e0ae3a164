// A workspace root's lock as this program takes it again after letting go
// of it (a new workspace folder saved, the folder left written once more):
// a child the program was starting at that moment, between its fork and its
// exec, still holds a copy of the lock's descriptor. Each case runs in a
// process of its own, since the roots a program claims are the process's.
#include "app_state/workspace_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Ends the process with status 1 and the error when `status` failed.
void must(const Status& status, const char* what) {
  if (status.ok()) return;
  std::fprintf(stderr, "%s: %s\n", what, status.error().c_str());
  std::_Exit(1);
}

void take_again_while_a_starting_child_holds_it(const fs::path& data, const fs::path& first, const fs::path& second) {
  claim_workspaces_for_this_program(data);
  must(claim_workspace_root(first), "first claim");
  // The child holds every descriptor of the program until it execs or
  // ends; this one ends a moment later, without exec.
  const pid_t child = ::fork();
  if (child == 0) {
    ::usleep(300 * 1000);
    ::_exit(0);
  }
  must(claim_workspace_root(second), "second claim");
  keep_only_workspace_root(second);
  const Status again = claim_workspace_root(first);
  ::waitpid(child, nullptr, 0);
  must(again, "taken again");
  std::_Exit(0);
}

TEST(WorkspaceLock, ARootLetGoOfIsTakenAgainWhileAStartingChildStillHoldsItsDescriptor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempEnv env;
  const fs::path first = env.root() / "spaces" / "default";
  const fs::path second = env.root() / "other" / "spaces" / "default";
  fs::create_directories(first);
  fs::create_directories(second);
  EXPECT_EXIT(take_again_while_a_starting_child_holds_it(env.app_data(), first, second), ::testing::ExitedWithCode(0),
              "");
}

// The agent's commands write the root: a link they left in place of its
// ".zarvo" leads the lock nowhere. The claim is refused with the link
// named, and the folder the link points to gains no lock file.
void claim_through_a_linked_private_folder(const fs::path& data, const fs::path& root, const fs::path& elsewhere) {
  claim_workspaces_for_this_program(data);
  const Status claimed = claim_workspace_root(root);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(elsewhere / "zarvo.lock", ec))) {
    std::fprintf(stderr, "a lock file was made through the link\n");
    std::_Exit(1);
  }
  if (claimed.ok()) {
    std::fprintf(stderr, "the claim through the link succeeded\n");
    std::_Exit(1);
  }
  if (claimed.error().find("是一个链接") == std::string::npos) {
    std::fprintf(stderr, "the refusal names no link: %s\n", claimed.error().c_str());
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(WorkspaceLock, ALinkInPlaceOfTheRootsPrivateFolderIsRefusedNotLockedThrough) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempEnv env;
  const fs::path root = env.root() / "spaces" / "default";
  const fs::path elsewhere = env.home() / "Private";
  fs::create_directories(root);
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, root / ".zarvo");
  EXPECT_EXIT(claim_through_a_linked_private_folder(env.app_data(), root, elsewhere), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarvo
