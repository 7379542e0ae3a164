// The data folder's lock as a second start meets it: refused while the
// program that holds it lives; taken once the children of a program killed
// with kill -9, which still hold the lock's descriptor, have died with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "app_state/home_lock.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

// The lock held on a descriptor of its own, naming `pid` as its holder.
int hold_lock_naming(const std::filesystem::path& data, const std::string& pid) {
  int fd = ::open(home_lock_path(data).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(::ftruncate(fd, 0), 0);
  EXPECT_EQ(::pwrite(fd, pid.data(), pid.size(), 0), static_cast<ssize_t>(pid.size()));
  return fd;
}

pid_t a_pid_no_process_has() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(HomeLock, ALivingHolderIsNamedAndRefusesTheStart) {
  testing::TempEnv env;
  const auto data = env.root() / "data";
  std::filesystem::create_directories(data);
  // Another living process (this one's own pid is waited for: its starting
  // children are what can hold a lock it let go of).
  const std::string holder = std::to_string(::getppid());
  int held = hold_lock_naming(data, holder + "\n");
  auto taken = take_home_lock(data);
  ASSERT_FALSE(taken.ok());
  EXPECT_NE(taken.error().find("另一个 Zarvo 正在使用数据目录"), std::string::npos) << taken.error();
  EXPECT_NE(taken.error().find("（进程 " + holder + "）"), std::string::npos) << taken.error();
  ::close(held);
}

TEST(HomeLock, AGoneHoldersLastChildrenAreWaitedFor) {
  testing::TempEnv env;
  const auto data = env.root() / "data";
  std::filesystem::create_directories(data);
  // A copy of the descriptor outlives the holder named in the file, as a
  // child between its fork and its exec does, and goes a little later.
  int held = hold_lock_naming(data, std::to_string(a_pid_no_process_has()) + "\n");
  std::atomic<bool> asked{false};
  std::thread child_dies([&] {
    while (!asked.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(held);
  });
  asked = true;
  auto taken = take_home_lock(data);
  child_dies.join();
  EXPECT_TRUE(taken.ok()) << taken.error();
}

}  // namespace
}  // namespace zarvo
