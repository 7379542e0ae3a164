// The runner's control channels through the program: start and stop with
// their one event each, the number rule of the settings, the deprecated
// project switch, the task switches announcing the status, and the restore
// at start-up marking an enabled runner with tasks as ticking.
#include <gtest/gtest.h>

#include <algorithm>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane/runner_control_channels.h"
#include "helpers/time_ids.h"
#include "scheduler/scheduler_loops.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/test_app_state.h"
#include "records/work_item_records.h"
#include "records/torvane_records.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

TorvaneScheduledTaskRecord scheduled(std::string id) {
  TorvaneScheduledTaskRecord task;
  task.id = std::move(id);
  task.name = "巡检";
  task.enabled = true;
  task.mode = "interval";
  task.interval_minutes = 60;
  task.prompt = "look";
  task.created_at = task.updated_at = "1";
  return task;
}

TorvaneLongCycleTaskRecord long_cycle(std::string id) {
  TorvaneLongCycleTaskRecord task;
  task.id = std::move(id);
  task.name = "长期";
  task.enabled = true;
  task.status = "running";
  task.created_at = task.updated_at = "1";
  return task;
}

TEST(TorvaneRunnerControl, StartStopAndSettings) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider);
  testing::HeadlessSession app(ZARVO_PROGRAM);
  int64_t before = std::stoll(now_millis_text());
  Json started = testing::reply_value(app.invoke(1, "torvane:runner-start", Json{{"intervalMinutes", 0}}));
  const int64_t answered = std::stoll(now_millis_text());
  Json again = testing::reply_value(
      app.invoke(2, "torvane:runner-start",
                 Json{{"intervalMinutes", -5}, {"heartbeatEnabled", false}, {"heartbeatIntervalMinutes", 3}}));
  Json kept = testing::reply_value(app.invoke(3, "torvane:runner-start", Json{{"intervalMinutes", 7.5}}));
  Json text_kept = testing::reply_value(app.invoke(4, "torvane:runner-set-config", Json{{"intervalMinutes", "7"}}));
  Json configured = testing::reply_value(app.invoke(5, "torvane:runner-set-config",
                                                    Json{{"maxAutomationPerTick", 9},
                                                         {"heartbeatIntervalMinutes", 3},
                                                         {"heartbeatReportToMainSession", true},
                                                         {"intervalMinutes", 18446744073709551615ull}}));
  Json project = testing::reply_value(app.invoke(6, "torvane:runner-set-project", Json{{"projectId", "p"}}));
  Json stopped = testing::reply_value(app.invoke(7, "torvane:runner-stop", Json::object()));
  Json stopped_again = testing::reply_value(app.invoke(8, "torvane:runner-stop", Json::object()));
  ASSERT_EQ(app.finish(), 0);

  EXPECT_EQ(started["enabled"], true);
  EXPECT_EQ(started["isTicking"], true);
  EXPECT_EQ(started["intervalMinutes"], 0);
  EXPECT_EQ(started["lastTickAt"], started["nextTickAt"]);
  int64_t maintenance = std::stoll(started["nextMaintenanceAt"].get<std::string>());
  // Ten minutes after a moment of the start, however long the start took.
  EXPECT_GE(maintenance, before + 600000);
  EXPECT_LE(maintenance, answered + 600000);
  const int64_t ticked = std::stoll(started["lastTickAt"].get<std::string>());
  EXPECT_GE(ticked, before);
  EXPECT_LE(ticked, answered);
  EXPECT_EQ(again["nextMaintenanceAt"], started["nextMaintenanceAt"]);
  EXPECT_EQ(again["intervalMinutes"], -5);
  EXPECT_EQ(again["heartbeat"]["enabled"], false);
  EXPECT_EQ(again["heartbeat"]["intervalMinutes"], started["heartbeat"]["intervalMinutes"]);
  EXPECT_EQ(kept["intervalMinutes"], -5);
  EXPECT_EQ(text_kept["intervalMinutes"], -5);
  EXPECT_EQ(configured["intervalMinutes"], -5);
  EXPECT_EQ(configured["maxAutomationPerTick"], 9);
  EXPECT_EQ(configured["heartbeat"]["intervalMinutes"], 3);
  EXPECT_EQ(configured["heartbeat"]["reportToMainSession"], true);
  EXPECT_EQ(project, (Json{{"success", true}, {"deprecated", true}}));
  EXPECT_EQ(stopped["enabled"], false);
  EXPECT_EQ(stopped["isTicking"], false);
  EXPECT_EQ(stopped_again, stopped);

  // Each start, stop and setting sends its answer as the event (the running
  // scheduler's own ticks may add more).
  std::vector<Json> events = app.events("torvane:runner-status");
  EXPECT_GE(events.size(), 7u);
  for (const Json& answer : {started, again, kept, text_kept, configured, stopped})
    EXPECT_NE(std::find(events.begin(), events.end(), answer), events.end()) << answer.dump();
}

TEST(TorvaneRunnerControl, TaskSwitchesAnnounceTheStatus) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    store.torvane_state.scheduled_tasks = {scheduled("s1"), scheduled("s2")};
    store.torvane_state.long_cycle_tasks = {long_cycle("c1")};
  });
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json off = testing::reply_value(
      app.invoke(1, "torvane:runner-set-scheduled-enabled", Json{{"taskId", " s1 "}, {"enabled", false}}));
  Json on_by_default = testing::reply_value(
      app.invoke(2, "torvane:runner-set-scheduled-enabled", Json{{"taskId", "s2"}, {"enabled", 0}}));
  Json paused = testing::reply_value(
      app.invoke(3, "torvane:runner-set-long-cycle-enabled", Json{{"taskId", "c1"}, {"enabled", false}}));
  Json unknown = testing::reply_value(app.invoke(4, "torvane:runner-remove-scheduled", Json{{"taskId", "nope"}}));
  Json removed = testing::reply_value(app.invoke(5, "torvane:runner-remove-long-cycle", Json{{"taskId", "c1"}}));
  Json scheduled_list = testing::reply_value(app.invoke(6, "torvane:runner-status", Json::object()));
  Json definitions = testing::reply_value(app.invoke(7, "torvane:runner-list-job-definitions", Json::object()));
  Json wrong_case = app.invoke(8, "torvane:Runner-stop", Json::object());
  ASSERT_EQ(app.finish(), 0);

  for (const Json& answer : {off, on_by_default, paused, unknown, removed})
    EXPECT_EQ(answer, (Json{{"success", true}}));
  EXPECT_EQ(scheduled_list["scheduledTasks"]["s1"]["enabled"], false);
  EXPECT_EQ(scheduled_list["scheduledTasks"]["s2"]["enabled"], true);
  EXPECT_EQ(scheduled_list["scheduledTasks"].size(), 2u);
  EXPECT_EQ(scheduled_list["longCycleTasks"], Json::object());
  // The definitions follow the tasks: the long-cycle one went with its task.
  EXPECT_EQ(definitions.size(), 2u);
  EXPECT_FALSE(wrong_case.value("ok", true)) << wrong_case.dump();
  std::vector<Json> events = app.events("torvane:runner-status");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2]["longCycleTasks"]["c1"]["status"], "paused");
}

TEST(TorvaneRunnerControl, StartUpMarksAnEnabledRunnerWithTasksAsTicking) {
  for (bool with_task : {true, false}) {
    testing::TempEnv env;
    testing::FakeProvider provider;
    testing::write_official_chat_store(env, provider, [&](AppStore& store) {
      store.torvane_state.enabled = true;
      store.torvane_state.is_ticking = false;
      if (with_task) store.torvane_state.scheduled_tasks = {scheduled("s1")};
    });
    testing::HeadlessSession app(ZARVO_PROGRAM);
    Json status = testing::reply_value(app.invoke(1, "torvane:runner-status", Json::object()));
    ASSERT_EQ(app.finish(), 0);
    EXPECT_EQ(status["isTicking"], with_task) << with_task;
  }
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

std::filesystem::path space_torvane_folder(const testing::TempEnv& env) {
  return env.home() / ".zarvo" / "spaces" / "default" / "torvane";
}

TEST(TorvaneRunnerControl, StatusFillsAnEmptyStoreFromTheSpaceOnce) {
  for (bool planted_settings : {false, true}) {
    testing::TempEnv env;
    testing::FakeProvider provider;
    testing::write_official_chat_store(env, provider, [&](AppStore& store) {
      if (!planted_settings) return;
      store.torvane_state.interval_minutes = 33;
      TorvaneProjectRecord project;
      project.id = "kept";
      store.torvane_state.projects = {project};
    });
    testing::HeadlessSession app(ZARVO_PROGRAM);
    testing::reply_value(app.invoke(1, "torvane:list-projects", Json::object()));
    testing::write_file(space_torvane_folder(env) / "background-runner.json",
                        R"({"enabled":false,"scheduledTasks":{"t1":{"id":"folder-task","name":"From folder"}}})");
    Json first = testing::reply_value(app.invoke(2, "torvane:runner-status", Json::object()));
    testing::write_file(space_torvane_folder(env) / "work-items" / "a.json", R"({"id":"a","updatedAt":"1"})");
    Json second = testing::reply_value(app.invoke(3, "torvane:runner-status", Json::object()));
    Json projects = testing::reply_value(app.invoke(4, "torvane:list-projects", Json::object()));
    ASSERT_EQ(app.finish(), 0);
    if (planted_settings) {
      // A runner state the user changed is never replaced by the folder's.
      EXPECT_EQ(first["intervalMinutes"], 33);
      EXPECT_EQ(first["scheduledTasks"], Json::object());
      EXPECT_EQ(projects["count"], 1);
    } else {
      EXPECT_EQ(first["scheduledTasks"].size(), 1u) << first.dump();
      EXPECT_EQ(first["scheduledTasks"]["folder-task"]["name"], "From folder");
    }
    EXPECT_EQ(second, first);
  }
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(TorvaneRunnerControl, RunNowUsesItsOwnPromptAndTouchesTheTickOnlyOnSuccess) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  auto state = testing::make_test_app_state(env, Json{{"api_endpoint", provider.base_url()},
                                                      {"model_name", "m"},
                                                      {"api_key", "sk-t"}});
  provider.script(
      {testing::openai_text_reply("巡检建议"), testing::FakeReply::error(400, R"({"error": {"message": "no"}})")});
  testing::ScopedRecordingSink sink;
  auto ran = handle_runner_run_now(*state, Json{{"prompt", "别用这个"}});
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ((*ran)["success"], true);
  EXPECT_EQ((*ran)["run"]["response"], "巡检建议");
  EXPECT_FALSE((*ran)["status"]["lastTickAt"].is_null());
  EXPECT_TRUE((*ran)["status"]["nextTickAt"].is_null());
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find("请为当前空间执行一次内容巡检"), std::string::npos);
  EXPECT_EQ(requests[0].body.find("别用这个"), std::string::npos);
  auto events = sink->named("torvane:runner-status");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload(), (*ran)["status"]);
  auto work_items = with_store(*state, [](const AppStore& store) { return store_list<WorkItemRecord>(store).size(); });
  EXPECT_EQ(*work_items, 1u);

  // A failed turn answers its error; the tick and the events stay as they were.
  auto failed = handle_runner_run_now(*state, Json::object());
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(sink->named("torvane:runner-status").size(), 1u);
  auto tick = with_store(*state, [](const AppStore& store) { return store_torvane_state(store).last_tick_at; });
  ASSERT_TRUE(tick->has_value());
  EXPECT_EQ(**tick, (*ran)["status"]["lastTickAt"].get<std::string>());
}

TEST(TorvaneRunnerControl, StartRunsTheLoopsAndStopEndsThem) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  EXPECT_FALSE(scheduler_loops_running(*state));
  ASSERT_TRUE(start_torvane_runner(*state, Json::object()).ok());
  EXPECT_TRUE(scheduler_loops_running(*state));
  ASSERT_TRUE(start_torvane_runner(*state, Json::object()).ok());
  EXPECT_TRUE(scheduler_loops_running(*state));
  auto stopped = stop_torvane_runner(*state, Json::object());
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_FALSE(scheduler_loops_running(*state));
  EXPECT_EQ((*stopped)["enabled"], false);
}

}  // namespace
}  // namespace zarvo
