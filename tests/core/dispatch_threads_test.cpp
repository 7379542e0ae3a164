// Threads on the dispatch path: slow channels hold blocking-pool threads only,
// so timers and unrelated calls go on; the blocking pool grows to its ceiling
// and queues past it, wakes the thread idle last and loses no job while idle
// threads end; work handed beside the caller runs at once with it, or
// in turn when no pool thread is free; a channel that throws answers the
// numbered panic text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "commands/ipc.h"
#include "core/blocking_pool.h"
#include "core/cancel_scope.h"
#include "core/runtime.h"
#include "shell/window_commands.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Generous: only a hang ever reaches it.
constexpr auto kLimit = 30s;

class NoDesktop : public ShellServices {
 public:
  Status show_notification(const std::string&, const std::optional<std::string>&,
                           const std::optional<std::string>&) override {
    return ok_status();
  }
  Status open_with_system(const std::string&) override { return Error{"no desktop"}; }
};

class DispatchThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = make_app_state(env_.app_data() / "zarvo-state.json", std::make_unique<AppStore>(), env_.home());
    app_ = ShellApp{state_.get(), &services_};
  }

  // Starts one window call of `ipc_invoke`; the future gets its reply.
  std::future<Result<Json>> invoke(const std::string& channel) {
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    WindowCall call;
    call.command = "ipc_invoke";
    call.args = Json{{"channel", channel}};
    call.reply = WindowReply([promise](Result<Json> r) { promise->set_value(std::move(r)); });
    EXPECT_TRUE(window_command_handler(app_, std::move(call)));
    return promise->get_future();
  }

  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  std::unique_ptr<AppState> state_;
  NoDesktop services_;
  ShellApp app_;
};

// Holds the store lock on a thread of its own until released (or destroyed).
class StoreLockHolder {
 public:
  explicit StoreLockHolder(std::shared_ptr<StoreCell> store) {
    std::promise<void> held;
    auto held_future = held.get_future();
    thread_ = std::thread([this, store = std::move(store), held = std::move(held)]() mutable {
      (void)store->with([&](AppStore&) {
        held.set_value();
        released_.wait();
      });
    });
    held_future.wait();
  }
  ~StoreLockHolder() { release(); }
  void release() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::thread thread_;
};

TEST_F(DispatchThreads, SlowChannelsLeaveTimersAndOtherCallsFree) {
  // Every "db:get-settings" waits for the store lock until the holder lets go.
  StoreLockHolder holder(state_->store);
  size_t slow_count = Runtime::global().task_thread_count() + 4;
  std::vector<std::future<Result<Json>>> slow;
  for (size_t i = 0; i < slow_count; ++i) slow.push_back(invoke("db:get-settings"));

  auto fired = std::make_shared<std::promise<void>>();
  TimerHandle timer = run_after(1ms, [fired] { fired->set_value(); });
  EXPECT_EQ(fired->get_future().wait_for(kLimit), std::future_status::ready) << "the timer never ran";

  auto fast = invoke("app:get-version");
  EXPECT_EQ(fast.wait_for(kLimit), std::future_status::ready) << "a quick call waited for the slow ones";
  for (auto& call : slow) EXPECT_NE(call.wait_for(0s), std::future_status::ready);

  holder.release();
  auto version = fast.get();
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_EQ(*version, Json(ZARVO_VERSION));
  for (auto& call : slow) {
    ASSERT_EQ(call.wait_for(kLimit), std::future_status::ready);
    auto settings = call.get();
    EXPECT_TRUE(settings.ok()) << settings.error();
  }
}

TEST(BlockingPoolTest, GrowsToItsCeilingThenQueuesAndRunsEverything) {
  BlockingPool pool(3, 10s);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0}, finished{0};
  auto all_done = std::make_shared<std::promise<void>>();
  constexpr int kJobs = 10;
  for (int i = 0; i < kJobs; ++i) {
    pool.post([&, all_done] {
      ++started;
      released.wait();
      if (++finished == kJobs) all_done->set_value();
    });
  }
  for (auto deadline = std::chrono::steady_clock::now() + kLimit; started < 3;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(1ms);
  }
  // Three jobs hold every thread; the other seven wait in the queue.
  EXPECT_EQ(pool.thread_count(), 3u);
  EXPECT_EQ(started.load(), 3);
  release.set_value();
  ASSERT_EQ(all_done->get_future().wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(finished.load(), kJobs);
}

// Bursts of quick jobs from several threads at once: no job is left in the
// queue while threads sleep (the keep-alive is long, so a stranded job would
// wait for it).
TEST(BlockingPoolTest, BurstsFromManyThreadsAllRun) {
  BlockingPool pool(8, std::chrono::hours(1));
  static constexpr int kPosters = 6, kJobsEach = 3000;
  std::atomic<int> ran{0};
  auto all_ran = std::make_shared<std::promise<void>>();
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, all_ran] {
      for (int i = 0; i < kJobsEach; ++i) {
        pool.post([&ran, all_ran] {
          if (++ran == kPosters * kJobsEach) all_ran->set_value();
        });
        if (i % 500 == 0) std::this_thread::yield();
      }
    });
  }
  for (auto& poster : posters) poster.join();
  // On a busy machine the jobs may take long in all: only a stretch in
  // which none runs is a job stranded.
  auto future = all_ran->get_future();
  int seen = -1;
  auto last_progress = std::chrono::steady_clock::now();
  while (future.wait_for(100ms) != std::future_status::ready) {
    if (ran.load() != seen) {
      seen = ran.load();
      last_progress = std::chrono::steady_clock::now();
    }
    ASSERT_LT(std::chrono::steady_clock::now() - last_progress, kLimit) << seen << " ran, then none";
  }
  EXPECT_LE(pool.thread_count(), 8u);
}

// Calls one at a time, each after the pool's threads have gone to sleep:
// every one runs (a job for sleeping threads is never left unwoken), and on
// the thread that went idle last, not on each of the grown pool's threads in
// turn, so the threads a burst started are left to reach their keep-alive.
TEST(BlockingPoolTest, ACallAfterTheThreadsSleptWakesTheOneIdleLast) {
  BlockingPool pool(4, std::chrono::hours(1));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  for (int i = 0; i < 4; ++i) {
    pool.post([&started, released] {
      ++started;
      released.wait();
    });
  }
  for (auto deadline = std::chrono::steady_clock::now() + kLimit; started < 4;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(pool.thread_count(), 4u);
  release.set_value();
  std::set<std::thread::id> ran_on;
  for (int i = 0; i < 24; ++i) {
    // Every thread asleep, the one that ran the last call included.
    for (auto deadline = std::chrono::steady_clock::now() + kLimit; pool.sleeping_count() < 4;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(1ms);
    }
    auto ran = std::make_shared<std::promise<std::thread::id>>();
    auto id = ran->get_future();
    pool.post([ran] { ran->set_value(std::this_thread::get_id()); });
    ASSERT_EQ(id.wait_for(kLimit), std::future_status::ready) << "call " << i << " never ran";
    ran_on.insert(id.get());
  }
  // With all four asleep, each call wakes the one that slept last: the
  // thread of the call before. Waking the one asleep longest, as a plain
  // condition variable does, takes all four in turn.
  EXPECT_EQ(ran_on.size(), 1u);
  EXPECT_EQ(pool.thread_count(), 4u);
}

// Posters at once while threads keep reaching a 1 ms keep-alive and ending:
// a thread chosen for a job just as its keep-alive ran out takes the job,
// and a job posted as the last thread ends starts a new one, so nothing is
// left in the queue.
TEST(BlockingPoolTest, JobsPostedAsIdleThreadsEndAllRun) {
  BlockingPool pool(4, 1ms);
  static constexpr int kPosters = 4, kRounds = 40, kJobsEach = 25;
  std::atomic<int> ran{0};
  auto all_ran = std::make_shared<std::promise<void>>();
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p, all_ran] {
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kJobsEach; ++i) {
          pool.post([&ran, all_ran] {
            if (++ran == kPosters * kRounds * kJobsEach) all_ran->set_value();
          });
        }
        // Now and then long enough for idle threads to end.
        std::this_thread::sleep_for(std::chrono::microseconds((round + p) % 3 == 0 ? 1500 : 50));
      }
    });
  }
  for (auto& poster : posters) poster.join();
  ASSERT_EQ(all_ran->get_future().wait_for(kLimit), std::future_status::ready) << ran.load() << " ran";
  EXPECT_LE(pool.thread_count(), 4u);
}

TEST(BlockingPoolTest, IdleThreadsEndAndShutdownDropsQueuedWork) {
  BlockingPool pool(1, 1ms);
  auto ran = std::make_shared<std::promise<void>>();
  pool.post([ran] { ran->set_value(); });
  ASSERT_EQ(ran->get_future().wait_for(kLimit), std::future_status::ready);
  for (auto deadline = std::chrono::steady_clock::now() + kLimit; pool.thread_count() > 0;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "an idle thread never ended";
    std::this_thread::sleep_for(1ms);
  }

  // A job dropped unrun still releases what it holds.
  pool.shutdown();
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  pool.post([held = std::move(held)] { FAIL() << "ran after shutdown"; });
  EXPECT_TRUE(watch.expired());
}

// Work beside the caller: on a pool thread while the caller works, so both
// run at once; on the caller's thread when no pool thread takes it up (every
// thread busy, the pool stopped), so the call never waits for queued work.
TEST(RunBeside, BothHalvesRunAtOnceOrInTurnWhenThePoolIsBusy) {
  BlockingPool pool(1, 10s);
  {
    std::promise<std::thread::id> beside_thread;
    std::promise<void> beside_started;
    auto started = beside_started.get_future();
    bool seen_at_once = false;
    run_beside_in(
        pool,
        [&] {
          beside_thread.set_value(std::this_thread::get_id());
          beside_started.set_value();
        },
        [&] { seen_at_once = started.wait_for(kLimit) == std::future_status::ready; });
    EXPECT_TRUE(seen_at_once);
    EXPECT_NE(beside_thread.get_future().get(), std::this_thread::get_id());
  }

  // The pool's only thread held: the caller runs the other half itself.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto holding = std::make_shared<std::promise<void>>();
  pool.post([released, holding] {
    holding->set_value();
    released.wait();
  });
  ASSERT_EQ(holding->get_future().wait_for(kLimit), std::future_status::ready);
  std::thread::id ran_on;
  int order = 0, here_at = 0, beside_at = 0;
  run_beside_in(
      pool, [&] { ran_on = std::this_thread::get_id(), beside_at = ++order; }, [&] { here_at = ++order; });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(here_at, 1);
  EXPECT_EQ(beside_at, 2);
  release.set_value();

  pool.shutdown();
  bool ran = false;
  run_beside_in(
      pool, [&] { ran = true, ran_on = std::this_thread::get_id(); }, [] {});
  EXPECT_TRUE(ran);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// Either half's exception reaches the caller once both have ended (the
// caller's own first), and the half beside runs in the caller's cancel scope.
TEST(RunBeside, ExceptionsComeBackAndTheCancelScopeIsCarried) {
  BlockingPool pool(2, 10s);
  bool here_ran = false, beside_ran = false;
  EXPECT_THROW(run_beside_in(
                   pool, [] { throw std::runtime_error("beside"); }, [&] { here_ran = true; }),
               std::runtime_error);
  EXPECT_TRUE(here_ran);
  try {
    run_beside_in(
        pool, [&] { beside_ran = true, throw std::logic_error("beside"); }, [] { throw std::runtime_error("here"); });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "here");
  }
  EXPECT_TRUE(beside_ran);

  std::atomic<bool> stop{true};
  CancelScope scope(&stop);
  bool stopped_beside = false;
  run_beside_in(
      pool, [&] { stopped_beside = cancel_requested(); }, [] {});
  EXPECT_TRUE(stopped_beside);
}

TEST(ChannelJobs, AThrowingChannelAnswersTheNumberedPanicText) {
  auto thrown = run_channel_job([]() -> Result<Json> { throw std::runtime_error("bad \"state\"\n"); });
  ASSERT_FALSE(thrown.ok());
  EXPECT_TRUE(std::regex_match(thrown.error(), std::regex(R"(task [0-9]+ panicked with message "bad \\"state\\"\\n")")))
      << thrown.error();
  auto odd = run_channel_job([]() -> Result<Json> { throw 7; });
  ASSERT_FALSE(odd.ok());
  EXPECT_TRUE(std::regex_match(odd.error(), std::regex("task [0-9]+ panicked"))) << odd.error();
}

}  // namespace
}  // namespace zarvo
