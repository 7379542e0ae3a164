// A tool round's files written beside what follows the round: the write's
// failure reaches the wait, a round that may have changed something lands
// before the next request while one that changed nothing does not hold it
// up, the rounds are written by threads kept between them, and work no pool
// thread has taken up is done by whoever waits for it.
#include "agent/round_files_write.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/beside_work.h"
#include "core/blocking_pool.h"

namespace zarvo {
namespace {

long thread_number() { return static_cast<long>(::syscall(SYS_gettid)); }

TEST(RoundFilesWrite, TheWriteFailureReachesTheWaitOnce) {
  RoundFilesWrite round;
  round.start([] { return Status(Error{"磁盘已满"}); });
  Status first = round.wait();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "磁盘已满");
  EXPECT_TRUE(round.wait().ok());
}

TEST(RoundFilesWrite, OnlyARoundThatMayHaveChangedSomethingLandsBeforeTheNextRequest) {
  // A round of a changing call: on the disk once the request may leave.
  RoundFilesWrite changing;
  changing.note_call("app_cli", Json{{"command", "memory:add"}});
  std::atomic<bool> landed{false};
  changing.start([&] {
    landed = true;
    return ok_status();
  });
  ASSERT_TRUE(changing.before_request().ok());
  EXPECT_TRUE(landed);

  // Rounds that changed nothing: the request leaves while they are written
  // (the write waits for the request here). A call that named no action was
  // refused before it ran anything.
  const std::pair<const char*, Json> unchanging[] = {
      {"workflow", Json{{"action", "memory.search"}, {"payload", {{"query", "x"}}}}},
      {"workflow", Json{{"__compat", {{"legacyToolName", "workflow"}}}}},
  };
  for (const auto& [tool, arguments] : unchanging) {
    SCOPED_TRACE(arguments.dump());
    RoundFilesWrite reading;
    reading.note_call(tool, arguments);
    std::promise<void> request_left;
    // Bounded only so that a request that waits for the write fails the
    // test instead of holding it for good.
    reading.start([left = request_left.get_future().share()] {
      if (left.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return Status(Error{"the request waited for the round's files"});
      return ok_status();
    });
    ASSERT_TRUE(reading.before_request().ok());
    request_left.set_value();
    EXPECT_TRUE(reading.wait().ok()) << "the request waited for the round's files";
  }
}

TEST(RoundFilesWrite, TheRoundsAreWrittenByThreadsKeptBetweenThem) {
  constexpr int kRounds = 12;
  std::mutex lock;
  std::set<long> writers;
  for (int r = 0; r < kRounds; ++r) {
    RoundFilesWrite round;
    round.prepare([] {});
    round.start([&] {
      std::lock_guard guard(lock);
      writers.insert(thread_number());
      return ok_status();
    });
    ASSERT_TRUE(round.wait().ok());
  }
  // A thread of its own per round would make as many writers as rounds.
  EXPECT_LT(writers.size(), static_cast<size_t>(kRounds));
}

TEST(PooledWork, WorkNoThreadTookUpIsDoneByItsWaiter) {
  BlockingPool pool(1, std::chrono::seconds(5));
  std::promise<void> release;
  std::promise<void> holding;
  // The pool's one thread is held, so the work waits in the queue.
  pool.post([&holding, held = release.get_future().share()] {
    holding.set_value();
    held.wait();
  });
  holding.get_future().wait();
  long ran_on = 0;
  PooledWork work(
      pool, [&] { ran_on = thread_number(); }, nullptr);
  work.join();
  EXPECT_EQ(ran_on, thread_number());
  EXPECT_FALSE(work.valid());

  // What the work threw is thrown by the join.
  PooledWork failing(
      pool, [] { throw std::runtime_error("坏了"); }, nullptr);
  EXPECT_THROW(failing.join(), std::runtime_error);
  release.set_value();
  pool.shutdown();
}

}  // namespace
}  // namespace zarvo
