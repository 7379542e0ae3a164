// Runtime tasks through `zarvo --headless` against the scripted model: the
// task channels and window commands on product generation tasks; the resume
// of a multi-agent task whose review is rejected, repaired and passed, with
// its Markdown file, work item and node events in order; and two resumes of
// one task sent at once, of which one runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "json/json_parse.h"
#include "agent_runs/task_runtime.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;
using testing::reply_value;

FakeReply answer(const std::string& content, std::chrono::milliseconds delay = {}) {
  FakeReply reply = FakeReply::json(testing::openai_json_answer(content));
  reply.chunk_delay = delay;
  return reply;
}

// A store whose model is the scripted provider, holding one multi-agent task
// (planner, ops-coordinator, reviewer).
std::string write_store_with_team_task(const testing::TempEnv& env, const FakeProvider& provider) {
  AppStore store = testing::initial_local_store();
  store.settings["api_endpoint"] = provider.base_url();
  store.settings["model_name"] = "m-chat";
  store.settings["api_key"] = "sk-test";
  IntentRoute route;
  route.intent = "automation";
  route.goal = "keep the notes tidy";
  route.requires_multi_agent = true;
  RuntimeTask task = create_runtime_task(store, "manual", "pending", "default", std::string("s-1"),
                                         std::string("keep the notes tidy"), route, nullptr);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  return task.id;
}

std::vector<FakeReply> team_round(bool approve, std::chrono::milliseconds first_delay = {}) {
  return {answer(R"({"summary": "planned"})", first_delay), answer(R"({"summary": "scheduled"})"),
          approve ? answer(R"({"summary": "fine", "approved": true})")
                  : answer(R"({"summary": "gaps", "approved": false, "issues": ["no schedule"]})")};
}

class Headless : public testing::HeadlessSession {
 public:
  Headless() : HeadlessSession(ZARVO_PROGRAM) {}
  Json value(int id, const std::string& channel, const Json& payload) {
    return reply_value(invoke(id, channel, payload));
  }
  Json command(int id, const char* cmd, const Json& payload) {
    testing::HeadlessSession::call(id, "", payload, cmd);
    return reply_value(reply(id));
  }
  std::vector<std::string> node_changes(const std::string& task_id) const {
    std::vector<std::string> out;
    for (const Json& envelope : events("runtime:event"))
      if (envelope.value("eventType", "") == "runtime:task-node-changed" && envelope.value("taskId", "") == task_id)
        out.push_back(envelope["payload"]["nodeId"].get<std::string>() + ":" +
                      envelope["payload"]["status"].get<std::string>());
    return out;
  }
};

TEST(TasksE2e, ChannelsAndWindowCommandsOnProductGenerationTasks) {
  testing::TempEnv env;
  FakeProvider provider;
  write_store_with_team_task(env, provider);
  Headless zarvo;
  Json a = zarvo.value(1, "tasks:create",
                       Json{{"taskType", "product_generation"}, {"sessionId", "s-7"}, {"metadata", {{"title", "A"}}}});
  Json b = zarvo.value(2, "tasks:create", Json{{"taskType", "product_generation"}, {"metadata", {1, 2}}});
  EXPECT_EQ(b["metadata"]["payload"], Json::array({1, 2}));
  EXPECT_EQ(b["metadata"]["activeSpaceId"], a["metadata"]["activeSpaceId"]);

  Json listed = zarvo.value(3, "tasks:list", Json{{"type", "product_generation"}});
  EXPECT_EQ(listed.size(), 2u);
  Json windowed = zarvo.command(4, "tasks_list", Json{{"taskType", "product_generation"}, {"sessionId", "s-7"}});
  ASSERT_EQ(windowed.size(), 1u);
  EXPECT_EQ(windowed[0]["id"], a["id"]);
  EXPECT_EQ(zarvo.command(5, "tasks_list", Json{{"limit", 1}}).size(), 1u);

  Json patched = zarvo.command(6, "tasks_patch", Json{{"taskId", a["id"]}, {"metadataPatch", {{"phase", "render"}}}});
  EXPECT_EQ(patched["metadata"]["phase"], "render");
  Json created = zarvo.command(7, "tasks_create", Json{{"taskType", "product_generation"}});
  EXPECT_EQ(created["taskType"], "product_generation");

  Json trace = zarvo.value(8, "tasks:trace", Json{{"taskId", a["id"]}});
  std::vector<std::string> types;
  for (const Json& entry : trace) types.push_back(entry["eventType"]);
  EXPECT_EQ(types, (std::vector<std::string>{"created", "product_generation.task_created",
                                             "product_generation.phase.render"}));
  EXPECT_EQ(zarvo.value(9, "tasks:cancel", Json{{"taskId", a["id"]}}), (Json{{"success", true}, {"taskId", a["id"]}}));
  EXPECT_EQ(zarvo.value(10, "tasks:get", Json{{"taskId", a["id"]}})["status"], "cancelled");
  Json failed = zarvo.invoke(11, "tasks:patch", Json{{"taskId", " "}});
  EXPECT_EQ(failed.value("ok", true), false);
  EXPECT_EQ(zarvo.finish(), 0);
  EXPECT_TRUE(provider.requests().empty());
}

TEST(TasksE2e, ResumeOfATeamTaskWithARejectedReviewAndARepair) {
  testing::TempEnv env;
  FakeProvider provider;
  const std::string id = write_store_with_team_task(env, provider);
  std::vector<FakeReply> replies = team_round(false);
  replies.push_back(answer(R"({"summary": "add a weekly schedule"})"));
  for (auto& reply : team_round(true)) replies.push_back(std::move(reply));
  provider.script(replies);
  Headless zarvo;
  EXPECT_EQ(zarvo.value(1, "tasks:resume", Json{{"taskId", id}}),
            (Json{{"success", true}, {"taskId", id}, {"error", nullptr}}));
  EXPECT_EQ(provider.requests().size(), 7u);
  EXPECT_EQ(zarvo.node_changes(id),
            (std::vector<std::string>{"plan:completed", "retrieve:completed", "spawn_agents:completed", "review:failed",
                                      "handoff:completed", "save_artifact:completed", "review:completed",
                                      "execute_tools:completed"}));
  Json task = zarvo.value(2, "tasks:get", Json{{"taskId", id}});
  EXPECT_EQ(task["status"], "completed");
  const std::string path = task["artifacts"].back()["path"];
  EXPECT_TRUE(path.ends_with("/torvane/runtime-artifacts/" + id + "-artifact.md")) << path;
  const std::string markdown = testing::read_file(path);
  EXPECT_NE(markdown.find("## Summary\n\n- planner: planned\n- ops-coordinator: scheduled\n- reviewer: fine\n"),
            std::string::npos);
  EXPECT_NE(markdown.find("## Orchestration JSON\n\n```json\n"), std::string::npos);
  EXPECT_EQ(zarvo.finish(), 0);

  auto stored = parse_bounded_json(testing::read_file(env.app_data() / "zarvo-state.json"));
  ASSERT_TRUE(stored.ok());
  const Json& items = (*stored)["workItems"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["type"], "runtime-artifact");
  EXPECT_EQ(items[0]["refs"]["taskIds"], Json::array({id}));
  EXPECT_EQ(items[0]["refs"]["sessionIds"], Json::array({"s-1"}));
}

TEST(TasksE2e, OfTwoResumesOfOneTaskOneRuns) {
  testing::TempEnv env;
  FakeProvider provider;
  const std::string id = write_store_with_team_task(env, provider);
  provider.script(team_round(true, std::chrono::milliseconds(300)));
  Headless zarvo;
  zarvo.call(1, "tasks:resume", Json{{"taskId", id}});
  zarvo.call(2, "tasks:resume", Json{{"taskId", id}});
  Json first = reply_value(zarvo.reply(1));
  Json second = reply_value(zarvo.reply(2));
  const Json busy = {{"success", false}, {"taskId", id}, {"error", "任务正在执行中"}};
  const Json done = {{"success", true}, {"taskId", id}, {"error", nullptr}};
  EXPECT_TRUE((first == busy && second == done) || (first == done && second == busy)) << first << second;
  EXPECT_EQ(provider.requests().size(), 3u);
  EXPECT_EQ(zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
