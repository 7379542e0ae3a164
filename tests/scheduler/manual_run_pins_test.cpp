// What a manual run and the tick leave behind, pinned: the answers, every
// event, and the torvane members of the store file, over a store whose job
// definitions are out of step with their tasks in several ways (a task
// changed since, a definition without a task, one made from none, a marker
// in a payload, ties in the order). Times and ids made from the clock are
// written as "<ms>"; everything else must stay byte for byte what the pins
// in pins/ hold. ZARVO_WRITE_PINS=1 writes the pins anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "json/json_write.h"
#include "scheduler/job_automation.h"
#include "scheduler/job_definitions.h"
#include "scheduler/scheduler_tick.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;

std::filesystem::path pin_path(const char* name) {
  return std::filesystem::path(ZARVO_SOURCE_DIR) / "tests" / "scheduler" / "pins" / name;
}

std::string with_clock_values_hidden(const std::string& text) {
  static const std::regex millis("[0-9]{13}");
  return std::regex_replace(text, millis, "<ms>");
}

// Compares with the pin of that name (or writes it when asked to).
void expect_pinned(const char* name, const Json& record) {
  const std::string text = with_clock_values_hidden(json_pretty_text(record)) + "\n";
  const auto path = pin_path(name);
  if (std::getenv("ZARVO_WRITE_PINS")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream pinned;
  pinned << in.rdbuf();
  EXPECT_EQ(text, pinned.str()) << name;
}

TorvaneScheduledTaskRecord scheduled(std::string id, std::string mode, std::string updated, std::string next) {
  TorvaneScheduledTaskRecord t;
  t.id = id;
  t.name = "巡检 " + id;
  t.enabled = true;
  t.mode = std::move(mode);
  t.prompt = "  检查 " + id + "  ";
  t.created_at = "100";
  t.updated_at = std::move(updated);
  t.next_run_at = std::move(next);
  if (t.mode == "interval") t.interval_minutes = 60;
  if (t.mode == "daily") t.time = "09:00";
  if (t.mode == "once") t.run_at = t.next_run_at;
  return t;
}

TorvaneLongCycleTaskRecord long_cycle(std::string id) {
  TorvaneLongCycleTaskRecord t;
  t.id = std::move(id);
  t.name = "长线 " + t.id;
  t.enabled = true;
  t.status = "running";
  t.objective = "写完一本书";
  t.step_prompt = "写下一章";
  t.interval_minutes = 30;
  t.total_rounds = 3;
  t.created_at = "100";
  t.updated_at = "250";
  t.next_run_at = "60000";
  return t;
}

// Tasks with their definitions, then the definitions put out of step.
void plant_runner(AppStore& store) {
  TorvaneStateRecord& runner = store.torvane_state;
  runner.scheduled_tasks = {scheduled("s1", "interval", "300", "90000"), scheduled("s2", "daily", "200", "50000"),
                            scheduled("s3", "once", "200", "70000")};
  runner.scheduled_tasks[0].enabled = false;
  runner.long_cycle_tasks = {long_cycle("l1")};
  sync_job_definitions(store);
  auto& definitions = store.torvane_job_definitions;
  TorvaneJobDefinitionRecord free_definition;
  free_definition.id = "free-1";
  free_definition.title = "自由";
  free_definition.updated_at = "150";
  definitions.push_back(free_definition);
  TorvaneJobDefinitionRecord orphan = definitions[0];
  orphan.id = "jobdef-scheduled-gone";
  orphan.source_task_id = "gone";
  definitions.push_back(orphan);
  for (auto& d : definitions)
    if (d.source_task_id == "s2") d.payload["cooldown"] = Json{{"until", "99"}};
  runner.scheduled_tasks[2].prompt = "检查 s3，改过";
  runner.scheduled_tasks[2].updated_at = "400";
}

Json torvane_members(const Json& store) {
  Json out = Json::object();
  for (const char* key : {"torvaneState", "torvaneJobDefinitions", "torvaneJobExecutions"})
    out[key] = store.contains(key) ? store[key] : Json(nullptr);
  return out;
}

Json automation_messages(const Json& store) {
  Json out = Json::array();
  if (!store.contains("chatMessages")) return out;
  for (const Json& m : store["chatMessages"])
    if (m.contains("metadata") && m["metadata"].is_object() &&
        m["metadata"].value("kind", "") == "torvane-automation-user")
      out.push_back(m);
  return out;
}

// The events in order for the runner status, each view once where several
// sends in a row showed it (how many sends one moment's asks become depends
// on the machine's pace), sorted for the rest (the run in the background and
// the channel send theirs at the same time).
Json events_record(const testing::RecordingSink& sink) {
  Json status = Json::array();
  std::vector<std::string> others;
  for (const auto& e : sink.events()) {
    if (e.name == "torvane:runner-status") {
      if (status.empty() || status.back() != e.payload_text) status.push_back(e.payload_text);
    } else others.push_back(e.name + " " + e.payload_text);
  }
  std::sort(others.begin(), others.end());
  return Json{{"runnerStatus", status}, {"others", others}};
}

// The automation answers once it is let go.
struct HeldAutomation {
  std::atomic<bool> released{false};
  std::atomic<int> runs{0};
  void install() {
    install_job_automation([this](AppState&, const JobAutomationRequest& request) -> Result<Json> {
      while (!released.load()) std::this_thread::sleep_for(1ms);
      ++runs;
      return Json{{"response", "完成 " + request.title}, {"artifacts", Json::array({"a.md"})}};
    });
  }
  ~HeldAutomation() { install_job_automation({}); }
};

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

size_t status_events(const testing::RecordingSink& sink) { return sink.named("torvane:runner-status").size(); }

TEST(ManualRunPins, AnswersEventsAndStoredFormsOfManualRuns) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    plant_runner(store);
    return true;
  }));
  HeldAutomation automation;
  automation.install();
  testing::ScopedRecordingSink sink;

  Json answers = Json::object();
  auto call = [&](const char* channel, const Json& payload) {
    Result<Json> r = dispatch_ipc_channel(*state, channel, payload);
    return r.ok() ? *r : Json{{"error", r.error()}};
  };
  answers["unknown"] = call("torvane:runner-run-scheduled-now", Json{{"taskId", "nope"}});
  answers["wrongKind"] = call("torvane:runner-run-long-cycle-now", Json{{"taskId", "s1"}});
  answers["scheduled"] = call("torvane:runner-run-scheduled-now", Json{{"taskId", " s1 "}});
  answers["busy"] = call("torvane:runner-run-scheduled-now", Json{{"taskId", "jobdef-scheduled-s1"}});
  // The busy answer comes while the first run waits for its automation; the
  // view of the queued run goes out meanwhile.
  ASSERT_TRUE(wait_until([&] { return status_events(*sink) >= 1; })) << status_events(*sink);
  automation.released = true;
  // The runs end in the detached work; the status sends they ask for
  // go in the scheduler's passes.
  state->detached_work.wait_idle();
  state->scheduler.passes.wait_idle();
  const Json first_events = events_record(*sink);
  sink->clear();

  // Held as the first: the channel's status event goes out before the run's
  // end asks for one.
  automation.released = false;
  answers["longCycleByDefinition"] =
      call("torvane:runner-run-long-cycle-now", Json{{"taskId", "jobdef-long-cycle-l1"}});
  ASSERT_TRUE(wait_until([&] { return status_events(*sink) >= 1; })) << status_events(*sink);
  automation.released = true;
  // The runs end in the detached work; the status sends they ask for
  // go in the scheduler's passes.
  state->detached_work.wait_idle();
  state->scheduler.passes.wait_idle();
  const Json second_events = events_record(*sink);
  ASSERT_TRUE(wait_for_store_writer(*state, 30s));

  const Json stored = Json::parse(testing::read_store_text(state->store_path));
  expect_pinned("manual_runs.json", Json{{"answers", answers},
                                         {"firstRunEvents", first_events},
                                         {"secondRunEvents", second_events},
                                         {"stored", torvane_members(stored)},
                                         {"automationMessages", automation_messages(stored)}});
  EXPECT_EQ(automation.runs.load(), 2);
}

// The tick's store step at times handed in, pass after pass, with what each
// pass answered.
TEST(ManualRunPins, TickPassesOverTheSameStore) {
  AppStore store;
  store.torvane_state.enabled = true;
  store.torvane_state.is_ticking = true;
  store.torvane_state.next_maintenance_at = "990000";
  plant_runner(store);
  for (auto& t : store.torvane_state.scheduled_tasks) t.enabled = true;
  RunsInFlight none;
  Json passes = Json::array();
  struct Pass {
    int64_t now;
    bool clock_moved;
    bool trim;
  };
  for (const Pass p : {Pass{40000, false, false}, Pass{55000, false, false}, Pass{56000, false, false},
                       Pass{65000, true, false}, Pass{80000, false, true}}) {
    SchedulerTickContext context;
    context.now = p.now;
    context.clock_moved = p.clock_moved;
    context.trim = p.trim;
    const bool changed = tick_scheduler_store(store, context, none);
    passes.push_back(Json{{"now", p.now},
                          {"changed", changed},
                          {"enqueued", context.enqueued.size()},
                          {"requeued", context.requeued},
                          {"maintenanceDue", context.maintenance_due},
                          {"nextPassAt", context.next_pass_at},
                          {"store", torvane_members(record_to_value(store))}});
  }
  expect_pinned("tick_passes.json", passes);
}

}  // namespace
}  // namespace zarvo
