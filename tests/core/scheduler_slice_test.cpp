// The short scheduler turn: the thread that asks gets it and the threads and
// programs it starts afterwards keep it; its nice value, its reset-on-fork
// flag and a policy other than the normal one are left as they were.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/scheduler_slice.h"

namespace zarvo {
namespace {

// The turn the kernel shows for the calling thread; none where it shows none.
std::optional<uint64_t> shown_slice() {
  std::ifstream in("/proc/thread-self/sched");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("se.slice", 0) == 0) return std::stoull(line.substr(line.find(':') + 1));
  return std::nullopt;
}

// Each case changes a thread of its own, never the test program's.
void on_a_thread(const std::function<void()>& body) { std::thread(body).join(); }

TEST(SchedulerSlice, TheThreadAndWhatItStartsKeepTheTurn) {
  on_a_thread([] {
    if (!request_short_scheduler_slice(300'000).ok() || !shown_slice()) GTEST_SKIP() << "no slice requests here";
    EXPECT_EQ(shown_slice(), 300'000u);
    std::optional<uint64_t> of_thread;
    std::thread([&] { of_thread = shown_slice(); }).join();
    EXPECT_EQ(of_thread, 300'000u);
    FILE* child = ::popen("grep se.slice /proc/self/sched", "r");
    ASSERT_NE(child, nullptr);
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
    ::pclose(child);
    ASSERT_TRUE(read);
    const std::string text = line;
    EXPECT_EQ(std::stoull(text.substr(text.find(':') + 1)), 300'000u);
  });
}

TEST(SchedulerSlice, LeavesTheNiceValueTheForkFlagAndAnotherPolicyAsTheyWere) {
  on_a_thread([] {
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    ASSERT_EQ(::setpriority(PRIO_PROCESS, tid, 7), 0);
    if (!request_short_scheduler_slice().ok()) GTEST_SKIP() << "no slice requests here";
    errno = 0;
    EXPECT_EQ(::getpriority(PRIO_PROCESS, tid), 7);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
  });
  on_a_thread([] {
    sched_param param{};
    ASSERT_EQ(::sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param), 0);
    if (!request_short_scheduler_slice().ok()) GTEST_SKIP() << "no slice requests here";
    EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER | SCHED_RESET_ON_FORK);
  });
  on_a_thread([] {
    sched_param param{};
    ASSERT_EQ(::sched_setscheduler(0, SCHED_BATCH, &param), 0);
    EXPECT_FALSE(request_short_scheduler_slice().ok());
    EXPECT_EQ(::sched_getscheduler(0), SCHED_BATCH);
  });
}

}  // namespace
}  // namespace zarvo
