// The scheduler's loops on a real state with a scripted automation: due runs
// go through it with their events, failures retry, lost leases of a killed
// process are retried at start-up, a run in flight is never expired or leased
// twice, a stop lets a run finish, and one home has one scheduler.
#include "scheduler/scheduler_loops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "helpers/time_ids.h"
#include "scheduler/job_automation.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_queue.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Polls until `done` holds (a generous bound; never a timing assertion).
bool eventually(const std::function<bool()>& done, std::chrono::seconds bound = 30s) {
  auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// An automation that answers as scripted, or holds until released.
struct ScriptedAutomation {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  bool holding = false;
  std::optional<std::string> fail_with;
  int calls = 0;

  ScriptedAutomation() {
    install_job_automation([this](AppState&, const JobAutomationRequest&) -> Result<Json> {
      std::unique_lock lock(mutex);
      ++calls;
      holding = true;
      changed.notify_all();
      changed.wait(lock, [&] { return !hold; });
      holding = false;
      if (fail_with) return Error{*fail_with};
      return Json{{"response", "done"}, {"artifacts", Json::array({1})}, {"sessionId", "s1"}};
    });
  }
  ~ScriptedAutomation() {
    release();
    install_job_automation(nullptr);
  }
  void release() {
    std::lock_guard lock(mutex);
    hold = false;
    changed.notify_all();
  }
  int call_count() {
    std::lock_guard lock(mutex);
    return calls;
  }
  bool is_holding() {
    std::lock_guard lock(mutex);
    return holding;
  }
};

struct LoopHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  // A ticking runner with one interval task due a minute ago.
  void plant_due_task(int64_t due_ms, int64_t max_per_tick = 2) {
    change([&](AppStore& store) {
      store.torvane_state.enabled = true;
      store.torvane_state.is_ticking = true;
      store.torvane_state.max_automation_per_tick = max_per_tick;
      store.torvane_state.next_maintenance_at = std::to_string(now_millis() + 3'600'000);
      TorvaneScheduledTaskRecord task;
      task.id = "t";
      task.name = "任务";
      task.enabled = true;
      task.mode = "interval";
      task.interval_minutes = 60;
      task.prompt = "p";
      task.next_run_at = std::to_string(due_ms);
      store.torvane_state.scheduled_tasks = {task};
      sync_job_definitions(store);
    });
  }
  void change(const std::function<void(AppStore&)>& edit) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      edit(store);
      return true;
    }));
  }
  std::vector<TorvaneJobExecutionRecord> executions() {
    return *with_store(*state, [](const AppStore& store) { return store.torvane_job_executions; });
  }
  size_t count_status(const std::string& status) {
    size_t n = 0;
    for (const auto& e : executions()) n += e.status == status;
    return n;
  }
  ~LoopHome() { stop_scheduler_loops(*state); }
};

TEST(SchedulerLoops, ADueTaskRunsThroughTheAutomationWithItsEventsInOrder) {
  testing::ScopedRecordingSink sink;
  ScriptedAutomation automation;
  LoopHome home;
  home.plant_due_task(now_millis() - 60'000);
  ASSERT_TRUE(start_scheduler_loops(*home.state).ok());
  EXPECT_TRUE(scheduler_loops_running(*home.state));
  ASSERT_TRUE(eventually([&] { return home.count_status("succeeded") == 1; }));
  auto executions = home.executions();
  ASSERT_EQ(executions.size(), 1u);
  EXPECT_EQ(executions[0].trigger, "scheduler");
  EXPECT_EQ(executions[0].session_id, "s1");
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : sink->named("runtime:event"))
      if (e.payload_text.find("task.finish") != std::string::npos) return true;
    return false;
  }));
  std::vector<std::string> order;
  for (const auto& e : sink->events()) {
    if (e.name == "torvane:task-event") order.push_back(e.payload()["eventType"]);
    if (e.name == "runtime:event") {
      for (const char* type : {"task.enqueued", "task.start", "task.finish"})
        if (e.payload_text.find(type) != std::string::npos) order.push_back(type);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"task.enqueued", "task.start", "task_completed", "task.finish"}));
  // The next slot lies an hour ahead, and the task follows the definition.
  auto next = *with_store(*home.state, [](const AppStore& store) { return store.torvane_state.scheduled_tasks[0]; });
  EXPECT_EQ(next.last_result, "success");
  EXPECT_GT(std::stoll(*next.next_run_at), now_millis());
}

TEST(SchedulerLoops, WithoutAnAutomationARunFailsAndWaitsForItsRetry) {
  install_job_automation(nullptr);
  LoopHome home;
  home.plant_due_task(now_millis() - 60'000);
  ASSERT_TRUE(start_scheduler_loops(*home.state).ok());
  ASSERT_TRUE(eventually([&] { return home.count_status("retrying") == 1; }));
  auto e = home.executions()[0];
  EXPECT_EQ(e.last_error, "torvane automation not available");
  EXPECT_EQ(e.attempt_count, 1);
  EXPECT_EQ(std::stoll(*e.retry_not_before_at) - std::stoll(*e.last_heartbeat_at), 5000);
}

TEST(SchedulerLoops, LeasesOfAKilledProcessAreRetriedAtStartUp) {
  install_job_automation(nullptr);
  LoopHome home;
  home.plant_due_task(now_millis() + 3'600'000);
  std::string fresh = std::to_string(now_millis());
  home.change([&](AppStore& store) {
    for (const char* status : {"running", "leased"}) {
      TorvaneJobExecutionRecord e;
      e.id = std::string("killed-") + status;
      e.definition_id = "jobdef-scheduled-t";
      e.status = status;
      e.attempt_count = 1;
      e.last_heartbeat_at = fresh;
      store.torvane_job_executions.push_back(e);
    }
  });
  ASSERT_TRUE(start_scheduler_loops(*home.state).ok());
  ASSERT_TRUE(eventually([&] { return home.count_status("retrying") == 2; }));
  for (const auto& e : home.executions()) EXPECT_EQ(e.retry_bucket, "heartbeat-timeout") << e.id;
}

TEST(SchedulerLoops, ARunInFlightIsNeitherExpiredNorLeasedTwiceAndFinishesAfterTheStop) {
  ScriptedAutomation automation;
  automation.hold = true;
  LoopHome home;
  home.plant_due_task(now_millis() - 60'000);
  ASSERT_TRUE(start_scheduler_loops(*home.state).ok());
  ASSERT_TRUE(eventually([&] { return automation.is_holding(); }));
  // The run's heartbeat looks long lost, as after a sleep or a clock jump.
  std::string id;
  home.change([&](AppStore& store) {
    auto& e = store.torvane_job_executions[0];
    id = e.id;
    e.last_heartbeat_at = "1";
    e.updated_at = "1";
  });
  wake_scheduler(*home.state);
  // A manual claim of the same execution meanwhile leases nothing.
  auto claim = change_store(*home.state, [&](AppStore& store) {
    return claim_job_execution(store, now_millis(), id, RunsInFlight{{id}, {"jobdef-scheduled-t"}});
  });
  ASSERT_TRUE(claim.ok());
  ASSERT_TRUE(claim->ok());
  EXPECT_FALSE(claim->value().has_value());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(home.count_status("running"), 1u);
  stop_scheduler_loops(*home.state);
  EXPECT_FALSE(scheduler_loops_running(*home.state));
  automation.release();
  ASSERT_TRUE(eventually([&] { return home.count_status("succeeded") == 1; }));
  EXPECT_EQ(automation.call_count(), 1);
}

TEST(SchedulerLoops, OneHomeHasOneScheduler) {
  install_job_automation(nullptr);
  LoopHome home;
  auto second = make_app_state(home.env.app_data() / "zarvo-state.json", std::make_unique<AppStore>(),
                               home.env.home() / ".zarvo");
  ASSERT_TRUE(start_scheduler_loops(*home.state).ok());
  EXPECT_TRUE(scheduler_loops_running(*home.state));
  EXPECT_TRUE(start_scheduler_loops(*second).ok());
  EXPECT_FALSE(scheduler_loops_running(*second));
  stop_scheduler_loops(*home.state);
  // Once the first has stopped, the home's lock is free again.
  ASSERT_TRUE(eventually([&] {
    (void)start_scheduler_loops(*second);
    return scheduler_loops_running(*second);
  }));
  stop_scheduler_loops(*second);
}

}  // namespace
}  // namespace zarvo
