// The runner's status view and the project list, directly and through the
// program (channel, window command and event).
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/torvane_runner_status.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

TorvaneScheduledTaskRecord scheduled(std::string id, std::string name) {
  TorvaneScheduledTaskRecord task;
  task.id = std::move(id);
  task.name = std::move(name);
  task.mode = "interval";
  return task;
}

TorvaneProjectRecord project(std::string id, std::string updated_at) {
  TorvaneProjectRecord p;
  p.id = std::move(id);
  p.updated_at = std::move(updated_at);
  return p;
}

TEST(TorvaneRunnerStatus, TheViewOfARunnerState) {
  Json fresh = torvane_runner_status_json(default_torvane_state());
  EXPECT_EQ(fresh.size(), 21u);
  EXPECT_FALSE(fresh.contains("projects"));
  EXPECT_EQ(fresh["enabled"], false);
  EXPECT_EQ(fresh["lastError"], "Torvane runner is idle.");
  EXPECT_EQ(fresh["intervalMinutes"], 20);
  EXPECT_EQ(fresh["scheduledTasks"], Json::object());
  EXPECT_EQ(fresh["longCycleTasks"], Json::object());
  EXPECT_TRUE(fresh["lastTickAt"].is_null());
  // Every key but the projects, as the record writes them.
  Json record = record_to_value(default_torvane_state());
  for (const auto& [key, value] : record.items())
    if (key != "projects" && key != "scheduledTasks" && key != "longCycleTasks") {
      EXPECT_EQ(fresh[key], value) << key;
    }

  TorvaneStateRecord runner = default_torvane_state();
  runner.scheduled_tasks = {scheduled("t1", "first"), scheduled("t2", "other"), scheduled("t1", "later")};
  TorvaneLongCycleTaskRecord cycle;
  cycle.id = "c1";
  runner.long_cycle_tasks = {cycle};
  runner.projects = {project("p1", "1")};
  Json view = torvane_runner_status_json(runner);
  EXPECT_EQ(view["scheduledTasks"].size(), 2u);
  EXPECT_EQ(view["scheduledTasks"]["t1"]["name"], "later");
  EXPECT_EQ(view["scheduledTasks"]["t1"], record_to_value(runner.scheduled_tasks[2]));
  EXPECT_EQ(view["longCycleTasks"]["c1"]["id"], "c1");
  EXPECT_FALSE(view.contains("projects"));
}

TEST(TorvaneRunnerStatus, ChannelWindowCommandAndProjectsThroughTheProgram) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    TorvaneStateRecord& runner = store.torvane_state;
    runner.scheduled_tasks = {scheduled("t1", "巡检")};
    runner.projects = {project("a", "999"), project("b", "1000"), project("c", ""), project("d", "1000")};
  });
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json status = testing::reply_value(app.invoke(1, "torvane:runner-status", Json::object()));
  Json listed = testing::reply_value(app.invoke(2, "torvane:list-projects", Json::object()));
  app.call(3, "", Json::object(), "torvane_runner_status");
  Json command = app.reply(3);
  ASSERT_EQ(app.finish(), 0);
  EXPECT_EQ(status.size(), 21u);
  EXPECT_EQ(status["scheduledTasks"]["t1"]["name"], "巡检");
  EXPECT_EQ(listed["count"], 4);
  std::vector<std::string> order;
  for (const Json& item : listed["items"]) order.push_back(item["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "d", "c"}));
  EXPECT_EQ(listed["items"][0].size(), 18u);
  EXPECT_EQ(command["value"], status) << command.dump();
}

}  // namespace
}  // namespace zarvo
