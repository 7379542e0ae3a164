// The runner status events of the scheduler's runs: a manual run is answered
// without waiting for its event, the sends asked for while one goes out
// become one more carrying the latest view, and the last event after a run
// shows the run's outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/dispatch.h"
#include "records/torvane_records.h"
#include "scheduler/job_automation.h"
#include "scheduler/job_definitions.h"
#include "scheduler/runner_status_event.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Records every event; a "torvane:runner-status" event is held in the sink
// (as a reader that does not read holds the pipe's write) until let go.
class HeldStatusSink : public EventSink {
 public:
  void emit(std::string_view event, const std::string& payload_json) override {
    std::unique_lock lock(mutex_);
    if (event == "torvane:runner-status") {
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
      statuses_.push_back(Json::parse(payload_json));
    }
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  bool wait_entered(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return entered_ >= count; });
  }
  std::vector<Json> statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = true;
  size_t entered_ = 0;
  std::vector<Json> statuses_;
};

// Installs the sink for the guard's life; lets it go before the state ends.
struct ScopedHeldSink {
  std::shared_ptr<HeldStatusSink> sink = std::make_shared<HeldStatusSink>();
  std::shared_ptr<EventSink> previous = current_event_sink();
  ScopedHeldSink() { set_event_sink(sink); }
  ~ScopedHeldSink() {
    sink->let_go();
    set_event_sink(previous);
  }
};

struct AnsweringAutomation {
  AnsweringAutomation() {
    install_job_automation([](AppState&, const JobAutomationRequest& request) -> Result<Json> {
      return Json{{"response", "完成 " + request.title}, {"artifacts", Json::array()}};
    });
  }
  ~AnsweringAutomation() { install_job_automation({}); }
};

TorvaneScheduledTaskRecord task(std::string id) {
  TorvaneScheduledTaskRecord t;
  t.id = std::move(id);
  t.name = "巡检 " + t.id;
  t.enabled = false;
  t.mode = "interval";
  t.interval_minutes = 600;
  t.prompt = "检查 " + t.id;
  t.created_at = t.updated_at = "100";
  return t;
}

std::unique_ptr<AppState> runner_state(const testing::TempEnv& env) {
  auto state = testing::make_test_app_state(env, Json::object());
  EXPECT_TRUE(edit_store(*state, [](AppStore& store) {
    store.torvane_state.scheduled_tasks = {task("s1"), task("s2")};
    sync_job_definitions(store);
    return true;
  }));
  return state;
}

TEST(RunnerStatusSends, ARunNowIsAnsweredWhileItsStatusEventIsHeldAndTheLastEventShowsTheRun) {
  testing::TempEnv env;
  auto state = runner_state(env);
  AnsweringAutomation automation;
  ScopedHeldSink held;
  auto answer = std::async(std::launch::async, [&] {
    return dispatch_ipc_channel(*state, "torvane:runner-run-scheduled-now", Json{{"taskId", "s1"}});
  });
  const bool answered = answer.wait_for(60s) == std::future_status::ready;
  EXPECT_TRUE(answered) << "the answer waited for the held status event";
  held.sink->let_go();
  Result<Json> value = answer.get();
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ((*value)["success"], true);
  // The runs end in the detached work; the status sends they ask for
  // go in the scheduler's passes.
  state->detached_work.wait_idle();
  state->scheduler.passes.wait_idle();
  const std::vector<Json> statuses = held.sink->statuses();
  ASSERT_FALSE(statuses.empty());
  const Json& shown = statuses.back()["scheduledTasks"]["s1"];
  EXPECT_EQ(shown["lastResult"], "success") << statuses.back().dump();
  EXPECT_TRUE(shown["lastRunAt"].is_string()) << statuses.back().dump();
  EXPECT_EQ(statuses.back()["scheduledTasks"].size(), 2u);
}

TEST(RunnerStatusSends, SendsAskedForWhileOneGoesOutBecomeOneMoreCarryingTheLatestView) {
  testing::TempEnv env;
  auto state = runner_state(env);
  ScopedHeldSink held;
  send_torvane_runner_status_soon(*state);
  ASSERT_TRUE(held.sink->wait_entered(1));
  // While that view is held on its way out, the task changes and each change
  // asks for a send.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(edit_store(*state, [i](AppStore& store) {
      store_scheduled_task_to_change(store, 1).name = "改名 " + std::to_string(i);
      return true;
    }));
    send_torvane_runner_status_soon(*state);
  }
  held.sink->let_go();
  // The runs end in the detached work; the status sends they ask for
  // go in the scheduler's passes.
  state->detached_work.wait_idle();
  state->scheduler.passes.wait_idle();
  const std::vector<Json> statuses = held.sink->statuses();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0]["scheduledTasks"]["s2"]["name"], "巡检 s2");
  EXPECT_EQ(statuses[1]["scheduledTasks"]["s2"]["name"], "改名 19");
  // Each event is the whole view.
  EXPECT_EQ(statuses[1].size(), 21u);
  EXPECT_EQ(statuses[1]["scheduledTasks"].size(), 2u);
}

}  // namespace
}  // namespace zarvo
