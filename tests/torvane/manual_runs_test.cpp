// Manual runs of the runner's tasks through the program with the scripted
// model: the queued execution, its one automation user message, the
// checkpoint, the background run's outcome, and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app_state/app_store.h"
#include "records/torvane_records.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

TorvaneScheduledTaskRecord switched_off_task(std::string id, std::string prompt) {
  TorvaneScheduledTaskRecord task;
  task.id = std::move(id);
  task.name = "巡检";
  task.enabled = false;
  task.mode = "interval";
  task.interval_minutes = 600;
  task.prompt = std::move(prompt);
  task.created_at = task.updated_at = "1";
  return task;
}

TEST(TorvaneManualRuns, ARunQueuedRecordedAndRunInTheBackground) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    store.torvane_state.scheduled_tasks = {switched_off_task("s1", "  写一段巡检  ")};
  });
  // The model answers only once the run was asked for again, so it is still going then.
  std::promise<void> answer;
  testing::FakeReply held = testing::openai_text_reply("巡检完成");
  held.held = answer.get_future().share();
  provider.script({held});
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json missing = app.invoke(1, "torvane:runner-run-scheduled-now", Json::object());
  Json wrong_kind = app.invoke(2, "torvane:runner-run-long-cycle-now", Json{{"taskId", "s1"}});
  Json run = testing::reply_value(app.invoke(3, "torvane:runner-run-scheduled-now", Json{{"taskId", " s1 "}}));
  Json busy = app.invoke(4, "torvane:runner-run-scheduled-now", Json{{"taskId", "s1"}});
  answer.set_value();
  // The background run ends with a status event showing its outcome.
  app.wait_for([](const Json& line) {
    if (line.value("event", "") != "torvane:runner-status") return false;
    const Json& task = line["payload"]["scheduledTasks"]["s1"];
    return task.is_object() && task.contains("lastResult") && !task["lastResult"].is_null();
  });
  Json tasks = testing::reply_value(app.invoke(5, "torvane:runner-list-scheduled", Json::object()));
  Json messages = testing::reply_value(app.invoke(6, "chat:get-messages", run["sessionId"]));
  ASSERT_EQ(app.finish(), 0);

  EXPECT_EQ(missing.value("error", ""), "任务未找到") << missing.dump();
  EXPECT_EQ(wrong_kind.value("error", ""), "任务未找到") << wrong_kind.dump();
  EXPECT_EQ(busy.value("error", ""), "任务已有执行实例") << busy.dump();
  EXPECT_EQ(run["success"], true);
  std::string session = run["sessionId"];
  EXPECT_FALSE(session.empty());
  EXPECT_EQ(run["run"], (Json{{"status", "queued"}, {"queued", true}, {"sessionId", session}}));
  EXPECT_EQ(tasks[0]["lastResult"], "success") << tasks.dump();
  EXPECT_EQ(tasks[0]["enabled"], false);

  int automation_messages = 0;
  for (const Json& message : messages) {
    if (!message.contains("metadata") || message["metadata"].value("kind", "") != "torvane-automation-user") continue;
    ++automation_messages;
    EXPECT_EQ(message["sessionId"], session);
    EXPECT_EQ(message["role"], "user");
    EXPECT_EQ(message["content"], "写一段巡检");
    EXPECT_EQ(message["metadata"]["automationExecutionId"], run["executionId"]);
  }
  EXPECT_EQ(automation_messages, 1) << messages.dump();

  bool checkpoint_seen = false;
  for (const Json& event : app.events("runtime:event")) {
    if (event.value("eventType", "") != "runtime:checkpoint") continue;
    const Json& body = event["payload"];
    if (body.value("checkpointType", "") != "task.enqueued") continue;
    checkpoint_seen = true;
    EXPECT_EQ(body["payload"]["sessionId"], session) << event.dump();
    EXPECT_EQ(body["payload"]["sourceTaskId"], "s1");
    EXPECT_NE(body["payload"]["definitionId"], session);
  }
  EXPECT_TRUE(checkpoint_seen);
}

}  // namespace
}  // namespace zarvo
