// The runtime task channels through the chain, against a test state and the
// scripted model: creation, listing, patch, trace, cancel and the resume of a
// multi-agent task with review, repair and the Markdown artifact.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "agent_runs/task_runtime.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

Json model_settings(const std::string& endpoint) {
  return {{"api_endpoint", endpoint}, {"model_name", "m-chat"}, {"api_key", "sk-test"}};
}

FakeReply answer(const std::string& content) { return FakeReply::json(openai_json_answer(content)); }

Result<Json> call(AppState& state, const std::string& channel, const Json& payload) {
  ChannelOutcome outcome = ask_chain_router("handle_agent_runs_channel", state, channel, payload);
  if (auto* done = std::get_if<ChannelDone>(&outcome)) return done->value;
  if (auto* failed = std::get_if<ChannelFailed>(&outcome)) return Error{failed->message};
  return Error{"not handled"};
}

Json ok(AppState& state, const std::string& channel, const Json& payload) {
  auto result = call(state, channel, payload);
  EXPECT_TRUE(result.ok()) << channel << ": " << result.error();
  return result.ok() ? *result : Json();
}

std::vector<Json> runtime_events(const RecordingSink& sink, std::string_view type) {
  std::vector<Json> out;
  for (const auto& event : sink.named("runtime:event")) {
    Json envelope = event.payload();
    if (envelope.value("eventType", "") == type) out.push_back(envelope);
  }
  return out;
}

// A stored multi-agent task whose route runs planner, ops-coordinator and
// reviewer.
std::string add_team_task(AppState& state, const std::string& goal) {
  IntentRoute route;
  route.intent = "automation";
  route.goal = goal;
  route.requires_multi_agent = true;
  route.reasoning = "needs a team";
  std::string id;
  EXPECT_TRUE(edit_store(state, [&](AppStore& store) {
    id = create_runtime_task(store, "manual", "pending", "default", std::string("s-1"), goal, route, nullptr).id;
    return true;
  }));
  return id;
}

std::vector<FakeReply> team_round(bool approve) {
  return {answer(R"({"summary": "planned", "artifact": "the plan"})"), answer(R"({"summary": "scheduled"})"),
          approve ? answer(R"({"summary": "looks right", "approved": true, "issues": []})")
                  : answer(R"({"summary": "gaps", "approved": false, "issues": ["no schedule"]})")};
}

TEST(TaskChannels, CreateDefaultsAndProductGenerationSpace) {
  TempEnv env;
  auto state = make_test_app_state(env, model_settings(""));
  ScopedRecordingSink sink;
  Json manual = ok(*state, "tasks:create", Json::object());
  EXPECT_EQ(manual["taskType"], "manual");
  EXPECT_EQ(manual["status"], "pending");
  EXPECT_EQ(manual["runtimeMode"], "default");
  EXPECT_EQ(manual["goal"], "开发者手动创建任务");
  EXPECT_EQ(runtime_events(*sink, "runtime:task-node-changed").size(), 1u);

  Json product = ok(*state, "tasks:create",
                    Json{{"taskType", "product_generation"}, {"metadata", {1, 2}}, {"sessionId", " s-9 "}});
  EXPECT_EQ(product["metadata"], (Json{{"payload", {1, 2}},
                                       {"activeSpaceId", "default"},
                                       {"spaceId", "default"},
                                       {"activeSpaceName", "默认空间"}}));
  EXPECT_EQ(product["ownerSessionId"], "s-9");
  Json traces = ok(*state, "tasks:trace", Json{{"taskId", product["id"]}});
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0]["eventType"], "created");
  EXPECT_EQ(traces[1]["eventType"], "product_generation.task_created");
  EXPECT_EQ(traces[1]["payload"]["metadata"], (Json{{"activeSpaceId", "default"}, {"activeSpaceName", "默认空间"}}));

  ok(*state, "tasks:create", Json{{"taskType", "product_generation"}, {"metadata", {{"activeSpaceId", "other"}}}});
  EXPECT_EQ(ok(*state, "tasks:list", Json{{"type", "product_generation"}}).size(), 1u);
  EXPECT_EQ(ok(*state, "tasks:list", Json{{"type", "product_generation"}, {"spaceId", "other"}}).size(), 1u);
  EXPECT_EQ(ok(*state, "tasks:list", Json{{"sessionId", "s-9"}}).size(), 1u);
  EXPECT_EQ(ok(*state, "tasks:list", Json{{"limit", 2}}).size(), 2u);
  EXPECT_EQ(ok(*state, "tasks:list", Json{{"limit", 0}}).size(), 3u);
  EXPECT_EQ(ok(*state, "tasks:get", Json{{"taskId", "  "}}), nullptr);
  EXPECT_EQ(ok(*state, "tasks:get", Json{{"taskId", manual["id"]}})["id"], manual["id"]);
}

TEST(TaskChannels, PatchAndCancel) {
  TempEnv env;
  auto state = make_test_app_state(env, model_settings(""));
  Json task = ok(*state, "tasks:create", Json{{"taskType", "product_generation"}});
  const std::string id = task["id"];
  EXPECT_EQ(call(*state, "tasks:patch", Json{{"taskId", "  "}}).error(), "缺少 taskId");
  EXPECT_EQ(ok(*state, "tasks:patch", Json{{"taskId", "none"}}), nullptr);

  ScopedRecordingSink sink;
  Json patched = ok(*state, "tasks:patch",
                    Json{{"taskId", id}, {"metadataPatch", {{"phase", "render"}, {"statusText", "rendering"}}}});
  EXPECT_EQ(patched["metadata"]["phase"], "render");
  auto changed = runtime_events(*sink, "runtime:task-node-changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["payload"]["nodeId"], "plan");
  EXPECT_EQ(changed[0]["payload"]["summary"], "rendering");
  ok(*state, "tasks:patch", Json{{"taskId", id}, {"status", "completed"}});
  Json traces = ok(*state, "tasks:trace", Json{{"taskId", id}, {"limit", 2}});
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0]["eventType"], "product_generation.phase.render");
  EXPECT_EQ(traces[1]["eventType"], "product_generation.status.completed");

  EXPECT_EQ(ok(*state, "tasks:cancel", Json{{"taskId", id}}), (Json{{"success", true}, {"taskId", id}}));
  EXPECT_EQ(ok(*state, "tasks:get", Json{{"taskId", id}})["status"], "completed");
  EXPECT_EQ(ok(*state, "tasks:trace", Json{{"taskId", id}}).size(), 4u);
  EXPECT_EQ(ok(*state, "tasks:cancel", Json{{"taskId", "none"}}), (Json{{"success", false}, {"error", "任务不存在"}}));
  Json open = ok(*state, "tasks:create", Json::object());
  ok(*state, "tasks:cancel", Json{{"taskId", open["id"]}});
  Json cancelled = ok(*state, "tasks:get", Json{{"taskId", open["id"]}});
  EXPECT_EQ(cancelled["status"], "cancelled");
  EXPECT_NE(cancelled["completedAt"], nullptr);
  EXPECT_EQ(ok(*state, "tasks:trace", Json{{"taskId", open["id"]}}).back()["eventType"], "cancelled");
}

TEST(TaskResume, RejectedReviewRepairPlanAndPassingRepair) {
  TempEnv env;
  FakeProvider provider;
  auto state = make_test_app_state(env, model_settings(provider.base_url()));
  const std::string id = add_team_task(*state, "keep the notes tidy");
  std::vector<FakeReply> replies = team_round(false);
  replies.push_back(answer(R"({"summary": "add a weekly schedule", "artifact": "", "handoff": "", "risks": []})"));
  for (auto& reply : team_round(true)) replies.push_back(std::move(reply));
  provider.script(replies);
  ScopedRecordingSink sink;

  Json reply = ok(*state, "tasks:resume", Json{{"taskId", id}});
  EXPECT_EQ(reply, (Json{{"success", true}, {"taskId", id}, {"error", nullptr}}));
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 7u);
  Json planner = requests[3].json();
  EXPECT_EQ(planner["messages"][0]["content"], "You are a runtime repair planner for Zarvo. Output strict JSON only.");
  const std::string repair_user = planner["messages"][1]["content"];
  SCOPED_TRACE(repair_user);
  EXPECT_TRUE(repair_user.starts_with("Task ID: " + id + "\nGoal: keep the notes tidy\nRoute: {"));
  EXPECT_NE(repair_user.find("\nReviewer issues: [\"no schedule\"]\n\nReturn strict JSON with fields summary, "
                             "artifact, handoff, risks. Focus on concrete repair steps needed before the task can be "
                             "considered complete."),
            std::string::npos);
  EXPECT_EQ(
      requests[4].json()["messages"][1]["content"],
      "用户请求：keep the notes tidy\n\nRepair instructions:\nadd a weekly schedule\n任务目标：keep the notes tidy");

  std::vector<std::string> nodes;
  for (const Json& event : runtime_events(*sink, "runtime:task-node-changed"))
    nodes.push_back(event["payload"]["nodeId"].get<std::string>() + ":" +
                    event["payload"]["status"].get<std::string>());
  EXPECT_EQ(nodes, (std::vector<std::string>{"plan:completed", "retrieve:completed", "spawn_agents:completed",
                                             "review:failed", "handoff:completed", "save_artifact:completed",
                                             "review:completed", "execute_tools:completed"}));
  EXPECT_EQ(runtime_events(*sink, "runtime:subagent-started").size(), 6u);
  EXPECT_EQ(runtime_events(*sink, "runtime:checkpoint").size(), 4u);

  Json task = ok(*state, "tasks:get", Json{{"taskId", id}});
  EXPECT_EQ(task["status"], "completed");
  ASSERT_EQ(task["artifacts"].size(), 4u);
  const std::string path = task["artifacts"][3]["path"];
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(fs::path(path), *root / "torvane" / "runtime-artifacts" / (id + "-artifact.md"));
  const std::string markdown = read_file(path);
  EXPECT_TRUE(markdown.starts_with("# Runtime Task " + id +
                                   "\n\nIntent: automation\n\nGoal: keep the notes tidy\n\n"
                                   "## Summary\n\n- planner: planned\n- ops-coordinator: scheduled\n- reviewer: looks "
                                   "right\n\n## Orchestration JSON\n\n```json\n{\n"));
  EXPECT_TRUE(markdown.ends_with("\n}\n```\n"));

  auto items = with_store(*state, [](const AppStore& store) { return store.work_items; });
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].type, "runtime-artifact");
  EXPECT_EQ((*items)[0].refs.task_ids, std::vector<std::string>{id});
  EXPECT_EQ((*items)[0].refs.session_ids, std::vector<std::string>{"s-1"});
  std::vector<std::string> traces;
  for (const Json& t : ok(*state, "tasks:trace", Json{{"taskId", id}})) traces.push_back(t["eventType"]);
  EXPECT_EQ(traces, (std::vector<std::string>{"created", "resumed", "subagent.completed", "repair.generated",
                                              "repair.pass_completed", "completed"}));
}

TEST(TaskResume, RejectedTwiceRecordsAFailureWithoutAFile) {
  TempEnv env;
  FakeProvider provider;
  auto state = make_test_app_state(env, model_settings(provider.base_url()));
  const std::string id = add_team_task(*state, "g");
  std::vector<FakeReply> replies = team_round(false);
  replies.push_back(answer("not json"));
  for (auto& reply : team_round(false)) replies.push_back(std::move(reply));
  provider.script(replies);
  Json reply = ok(*state, "tasks:resume", Json{{"taskId", id}});
  EXPECT_EQ(reply, (Json{{"success", false}, {"taskId", id}, {"error", "reviewer rejected execution"}}));
  auto root = workspace_root(*state);
  EXPECT_FALSE(fs::exists(*root / "torvane" / "runtime-artifacts" / (id + "-artifact.md")));
  Json task = ok(*state, "tasks:get", Json{{"taskId", id}});
  EXPECT_EQ(task["status"], "failed");
  EXPECT_EQ(task["checkpoints"][2]["summary"], "not json");
}

TEST(TaskResume, PlainTaskMissingTaskAndModelFailure) {
  TempEnv env;
  auto state = make_test_app_state(env, model_settings(""));
  EXPECT_EQ(ok(*state, "tasks:resume", Json::object()), (Json{{"success", false}, {"error", "任务不存在"}}));
  Json task = ok(*state, "tasks:create", Json{{"userInput", "写一篇 稿子"}, {"runtimeMode", "chat"}});
  const std::string id = task["id"];
  Json reply = ok(*state, "tasks:resume", Json{{"taskId", id}});
  EXPECT_EQ(reply["success"], true);
  Json stored = ok(*state, "tasks:get", Json{{"taskId", id}});
  const std::string path = stored["artifacts"][0]["path"];
  const std::string markdown = read_file(path);
  EXPECT_EQ(markdown.find("## Orchestration JSON"), std::string::npos);

  const std::string team = add_team_task(*state, "g");
  EXPECT_EQ(call(*state, "tasks:resume", Json{{"taskId", team}}).error(), "当前未配置可用模型");
  Json left = ok(*state, "tasks:get", Json{{"taskId", team}});
  EXPECT_EQ(left["status"], "running");
  EXPECT_EQ(left["currentNode"], "plan");
}

TEST(TaskResume, ArtifactFolderLinkingOutOfTheWorkspaceIsRefused) {
  TempEnv env;
  auto state = make_test_app_state(env, model_settings(""));
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok());
  const fs::path outside = env.home() / "outside";
  fs::create_directories(outside);
  fs::create_directories(*root / "torvane");
  fs::create_directory_symlink(outside, *root / "torvane" / "runtime-artifacts");
  IntentRoute route;
  route.intent = "automation";
  std::string id;
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    id = create_runtime_task(store, "manual", "pending", "default", std::nullopt, std::string("g"), route, nullptr).id;
    return true;
  }));
  auto refused = call(*state, "tasks:resume", Json{{"taskId", id}});
  EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(TaskResume, OneAtATimeAndCancelStopsIt) {
  TempEnv env;
  FakeProvider provider;
  auto state = make_test_app_state(env, model_settings(provider.base_url()));
  const std::string id = add_team_task(*state, "g");
  FakeReply slow = answer(R"({"summary": "planned"})");
  // Long enough for the calls below to land while the first role waits.
  slow.chunk_delay = std::chrono::milliseconds(800);
  provider.script({slow, answer(R"({"summary": "never"})")});

  auto first = std::async(std::launch::async, [&] { return call(*state, "tasks:resume", Json{{"taskId", id}}); });
  while (provider.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ok(*state, "tasks:resume", Json{{"taskId", id}}),
            (Json{{"success", false}, {"taskId", id}, {"error", "任务正在执行中"}}));
  EXPECT_EQ(ok(*state, "tasks:cancel", Json{{"taskId", id}}), (Json{{"success", true}, {"taskId", id}}));
  auto ended = first.get();
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_EQ(*ended, (Json{{"success", false}, {"taskId", id}, {"error", "任务已取消"}}));
  // Stopped before its last role.
  EXPECT_LT(provider.requests().size(), 3u);
  Json task = ok(*state, "tasks:get", Json{{"taskId", id}});
  EXPECT_EQ(task["status"], "cancelled");
  EXPECT_EQ(task["artifacts"].size(), 0u);
}

}  // namespace
}  // namespace zarvo::testing

namespace zarvo::testing {
namespace {

TEST(RuntimeForkSession, ForksAKnownSessionAndAnswersAMissingOne) {
  TempEnv env;
  auto state = make_test_app_state(env, Json::object());
  ASSERT_TRUE(add_chat_session(*state, "s-1", std::nullopt));
  ChannelOutcome missing =
      ask_chain_router("handle_agent_runs_channel", *state, "runtime:fork-session", Json{{"sessionId", "none"}});
  ASSERT_TRUE(std::holds_alternative<ChannelDone>(missing));
  EXPECT_EQ(std::get<ChannelDone>(missing).value, (Json{{"success", false}, {"error", "会话不存在"}}));
  ChannelOutcome forked =
      ask_chain_router("handle_agent_runs_channel", *state, "runtime:fork-session", Json{{"sessionId", " s-1 "}});
  ASSERT_TRUE(std::holds_alternative<ChannelDone>(forked));
  const Json& reply = std::get<ChannelDone>(forked).value;
  EXPECT_EQ(reply["success"], true);
  EXPECT_EQ(reply["sessionId"], "s-1");
  ASSERT_TRUE(reply["forkedSessionId"].is_string());
  EXPECT_NE(reply["forkedSessionId"], "s-1");
}

}  // namespace
}  // namespace zarvo::testing

namespace zarvo::testing {
namespace {

TEST(TaskResume, RealSubagentsChosenByTheTaskOrTheSettingRunTheSpawn) {
  TempEnv env;
  Json settings = model_settings("");
  settings["experimental"] = Json{{"realSubagentsEnabled", true}};
  auto state = make_test_app_state(env, settings);
  const std::string id = add_team_task(*state, "g");
  auto subagent_tasks = [&] {
    return with_store(*state,
                      [](const AppStore& store) {
                        size_t n = 0;
                        for (const RuntimeTask& task : store.runtime_tasks) n += task.task_type == "subagent";
                        return n;
                      })
        .value();
  };
  // Without a model every child fails alone and the resume stops at its own
  // generation.
  EXPECT_EQ(call(*state, "tasks:resume", Json{{"taskId", id}}).error(), "当前未配置可用模型");
  const size_t spawned = subagent_tasks();
  EXPECT_GT(spawned, 0u);
  ok(*state, "tasks:patch", Json{{"taskId", id}, {"metadataPatch", {{"useRealSubagents", false}}}});
  EXPECT_EQ(call(*state, "tasks:resume", Json{{"taskId", id}}).error(), "当前未配置可用模型");
  EXPECT_EQ(subagent_tasks(), spawned);
}
}  // namespace
}  // namespace zarvo::testing
