// The bound on start-up's waits for the official service: an answer in time
// is taken, one that has not come by the deadline is dropped and start-up
// goes on while the work ends on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "startup/deadline_call.h"

namespace zarvo {
namespace {

using Clock = std::chrono::steady_clock;

TEST(DeadlineCall, AnswerInTimeIsTaken) {
  auto answer = run_until<int>(Clock::now() + std::chrono::seconds(30), [] { return 42; });
  EXPECT_EQ(answer, 42);
}

TEST(DeadlineCall, WorkStillRunningAtTheDeadlineIsLeftBehind) {
  // The work waits until the test lets it go, long after the deadline.
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::future<void> done = finished->get_future();
  auto answer = run_until<int>(Clock::now() + std::chrono::milliseconds(1), [released, finished] {
    released.wait();
    finished->set_value();
    return 7;
  });
  EXPECT_FALSE(answer);
  release->set_value();
  done.wait();  // the work ended on its own; its answer went nowhere
}

}  // namespace
}  // namespace zarvo
