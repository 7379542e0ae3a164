// Whole spawns against the scripted provider: stages in order with their
// events, a failing child failing alone, a stalled child cut off at its
// limit, a cancel ending every child, the four-spawn bound and the depth
// rule.
#include "subagents/spawn_subagents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/agent_runs/runtime_query.h"
#include "core/local_program_work.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

struct ScopedKnob {
  const char* name;
  ScopedKnob(const char* n, const char* value) : name(n) { ::setenv(n, value, 1); }
  ~ScopedKnob() { ::unsetenv(name); }
};

FakeReply stalled_reply() {
  FakeReply reply = FakeReply::sse({": opened\n\n"});
  reply.stall = true;
  return reply;
}

struct SubagentSpawn : ::testing::Test {
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, testing::official_provider_settings(provider));
  testing::ScopedRecordingSink sink;

  SubagentSpawnRequest request_for(std::vector<std::string> roles, std::string task_id = "session-parent") {
    SubagentSpawnRequest request;
    request.runtime_mode = "chat";
    request.task_id = std::move(task_id);
    request.route.goal = "写一个短片";
    request.route.requires_multi_agent = true;
    request.request_text = "写一个短片";
    request.metadata = Json{{"useRealSubagents", true}, {"subagentRoles", roles}};
    return request;
  }
  std::vector<Json> events_of(const std::string& type) {
    std::vector<Json> found;
    for (const auto& e : sink->named("runtime:event")) {
      Json envelope = e.payload();
      if (envelope["eventType"] == type) found.push_back(envelope);
    }
    return found;
  }
  std::string role_of(const Json& envelope) {
    return envelope.dump().find("review_agent") != std::string::npos   ? "review_agent"
           : envelope.dump().find("script_agent") != std::string::npos ? "script_agent"
                                                                       : "planner";
  }
  std::vector<std::string> child_task_statuses() {
    return with_store(*state,
                      [](const AppStore& store) {
                        std::vector<std::string> statuses;
                        for (const RuntimeTask& task : store.runtime_tasks)
                          if (task.task_type == "subagent") statuses.push_back(task.status);
                        return statuses;
                      })
        .value();
  }
};

TEST_F(SubagentSpawn, StagesRunInOrderAndAggregate) {
  provider.script({testing::openai_text_reply(R"({"summary": "计划好了", "approved": true})"),
                   testing::openai_text_reply(R"({"summary": "脚本写好了", "approved": true})"),
                   testing::openai_text_reply(R"({"summary": "审过了", "approved": true})")});
  auto aggregate = spawn_subagents(*state, request_for({"review_agent", "script_agent", "planner"}));
  ASSERT_TRUE(aggregate.ok()) << aggregate.error();
  const Json& outputs = (*aggregate)["outputs"];
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[0]["roleId"], "planner");
  EXPECT_EQ(outputs[1]["roleId"], "script_agent");
  EXPECT_EQ(outputs[2]["roleId"], "review_agent");
  EXPECT_EQ(outputs[2]["summary"], "审过了");
  // started and finished alternate: each stage ends before the next starts.
  std::vector<std::string> order;
  for (const auto& e : sink->named("runtime:event")) {
    Json envelope = e.payload();
    if (envelope["eventType"] == "runtime:subagent-started") order.push_back("start " + role_of(envelope));
    if (envelope["eventType"] == "runtime:subagent-finished") order.push_back("end " + role_of(envelope));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"start planner", "end planner", "start script_agent", "end script_agent",
                                             "start review_agent", "end review_agent"}));
  EXPECT_EQ(child_task_statuses(), (std::vector<std::string>{"completed", "completed", "completed"}));
  EXPECT_EQ(events_of("runtime:collab-session-changed").size(), 1u);

  // A second spawn of the same parent reuses its collaboration session.
  provider.script({testing::openai_text_reply(R"({"summary": "again"})")});
  ASSERT_TRUE(spawn_subagents(*state, request_for({"planner"})).ok());
  auto collab_sessions = with_store(*state, [](const AppStore& store) { return store.collab_sessions.size(); });
  EXPECT_EQ(*collab_sessions, 1u);
}

TEST_F(SubagentSpawn, AChildAnsweredWithAnErrorFailsAlone) {
  std::vector<FakeReply> replies(4, FakeReply::error(500, "boom"));
  replies.push_back(testing::openai_text_reply(R"({"summary": "脚本写好了"})"));
  provider.script(replies);
  auto aggregate = spawn_subagents(*state, request_for({"planner", "script_agent"}));
  ASSERT_TRUE(aggregate.ok()) << aggregate.error();
  EXPECT_EQ((*aggregate)["outputs"][0]["status"], "failed");
  EXPECT_EQ((*aggregate)["outputs"][1]["status"], "completed");
  EXPECT_EQ(child_task_statuses(), (std::vector<std::string>{"failed", "completed"}));
}

TEST_F(SubagentSpawn, AStalledChildIsCutOffAtItsLimit) {
  // The stalled child meets its limit; the quick one must finish well within
  // it even on a busy machine.
  ScopedKnob knob(kSubagentChildLimitKnob, "3000");
  provider.script({stalled_reply(), testing::openai_text_reply(R"({"summary": "脚本写好了"})")});
  auto aggregate = spawn_subagents(*state, request_for({"planner", "script_agent"}));
  ASSERT_TRUE(aggregate.ok()) << aggregate.error();
  EXPECT_EQ((*aggregate)["outputs"][0]["summary"], "subagent child timed out after 3 s");
  EXPECT_EQ((*aggregate)["outputs"][1]["status"], "completed");
  EXPECT_EQ(subagent_child_timeout_text(kSubagentChildLimit), "subagent child timed out after 600 s");
  EXPECT_EQ(subagent_spawn_timeout_text(kSubagentSpawnLimit), "subagent spawn timed out after 1800 s");
}

TEST_F(SubagentSpawn, ASpawnPastItsLimitEnds) {
  ScopedKnob knob(kSubagentSpawnLimitKnob, "300");
  provider.script({stalled_reply()});
  auto aggregate = spawn_subagents(*state, request_for({"planner", "script_agent"}));
  ASSERT_FALSE(aggregate.ok());
  EXPECT_EQ(aggregate.error(), "subagent spawn timed out after 300 ms");
  // The stalled child was cut off and recorded; the next stage never started.
  EXPECT_EQ(child_task_statuses(), (std::vector<std::string>{"failed"}));
}

TEST_F(SubagentSpawn, ACancelEndsEveryChild) {
  provider.script({stalled_reply(), stalled_reply()});
  std::atomic<bool> cancel{false};
  SubagentSpawnRequest request = request_for({"planner", "research_agent", "script_agent"});
  request.cancelled = [&] { return cancel.load(); };
  auto running = std::async(std::launch::async, [&] { return spawn_subagents(*state, request); });
  while (provider.request_count() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  cancel = true;
  auto result = running.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kSubagentSpawnCancelled);
  EXPECT_EQ(child_task_statuses(), (std::vector<std::string>{"failed", "failed"}));
  EXPECT_EQ(events_of("runtime:subagent-finished").size(), 2u);
}

TEST_F(SubagentSpawn, AtMostFourSpawnsRunAtOnce) {
  std::vector<FakeReply> stalls(4, stalled_reply());
  provider.script(stalls);
  std::atomic<bool> cancel{false};
  std::vector<std::future<Result<Json>>> spawns;
  for (int i = 0; i < 4; ++i) {
    SubagentSpawnRequest request = request_for({"planner"}, "parent-" + std::to_string(i));
    request.cancelled = [&] { return cancel.load(); };
    spawns.push_back(std::async(std::launch::async, [this, request] { return spawn_subagents(*state, request); }));
  }
  while (provider.request_count() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto fifth = spawn_subagents(*state, request_for({"planner"}, "parent-5"));
  ASSERT_FALSE(fifth.ok());
  EXPECT_EQ(fifth.error(), kSubagentSpawnsBusy);
  cancel = true;
  for (auto& spawn : spawns) EXPECT_EQ(spawn.get().error(), kSubagentSpawnCancelled);
}

TEST_F(SubagentSpawn, SixteenChildrenShareEightSlots) {
  std::vector<FakeReply> stalls(16, stalled_reply());
  provider.script(stalls);
  std::atomic<bool> cancel{false};
  std::vector<std::future<Result<Json>>> spawns;
  for (int i = 0; i < 4; ++i) {
    SubagentSpawnRequest request = request_for({"role_a", "role_b", "role_c", "role_d"}, "parent-" + std::to_string(i));
    request.cancelled = [&] { return cancel.load(); };
    spawns.push_back(std::async(std::launch::async, [this, request] { return spawn_subagents(*state, request); }));
  }
  while (provider.request_count() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The other eight wait for a slot and never reach the model.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(provider.request_count(), 8u);
  cancel = true;
  for (auto& spawn : spawns) EXPECT_EQ(spawn.get().error(), kSubagentSpawnCancelled);
  EXPECT_EQ(provider.request_count(), 8u);
  EXPECT_EQ(child_task_statuses(), std::vector<std::string>(16, "failed"));
}

// The exit is checked in a process of its own: after it no spawn starts.
TEST_F(SubagentSpawn, TheExitEndsEveryChild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        provider.script({stalled_reply()});
        auto running =
            std::async(std::launch::async, [&] { return spawn_subagents(*state, request_for({"planner"})); });
        while (provider.request_count() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool ended = end_subagent_spawns_at_exit();
        auto result = running.get();
        const bool refused = !spawn_subagents(*state, request_for({"planner"})).ok();
        std::_Exit(ended && !result.ok() && result.error() == kSubagentSpawnCancelled && refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SubagentDepth, AChildNeverSpawns) {
  const Json settings = Json{{"experimental", {{"realSubagentsEnabled", true}}}};
  EXPECT_TRUE(real_subagents_enabled(settings, nullptr));
  const Json child = Json{{"isSubagentSession", true}, {"useRealSubagents", true}};
  EXPECT_FALSE(real_subagents_enabled(settings, &child));
}

// A spawn asked for in work a local program started runs its children's
// commands as that program's: in the sandbox even with the user's
// "unrestricted"; the user's own spawn keeps the choice.
TEST_F(SubagentSpawn, ChildrenOfALocalProgramsWorkRunItsCommandsConfined) {
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  testing::write_file(env.home() / ".ssh" / "id_test", "PRIVATE-KEY-MARKER");
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                store.settings["cli_runtime_execution_mode"] = "unrestricted";
                return true;
              }).ok());
  const FakeReply read_key =
      testing::openai_tool_call_reply("call_key", "shell",
                                      Json{{"command", "sh -c 'cat ~/.ssh/id_test; touch ~/X'"}}.dump());
  const FakeReply done = testing::openai_text_reply(R"({"summary": "看过了"})");
  provider.script({read_key, done, read_key, done});
  for (const bool local_program : {false, true}) {
    SCOPED_TRACE(local_program ? "a local program's work" : "the user's own");
    std::filesystem::remove(env.home() / "X");
    const size_t asked = provider.request_count();
    const LocalProgramWork mark(local_program);
    auto aggregate = spawn_subagents(*state, request_for({"planner"}, local_program ? "task-local" : "task-own"));
    ASSERT_TRUE(aggregate.ok()) << aggregate.error();
    ASSERT_EQ(provider.request_count(), asked + 2) << aggregate->dump();
    const std::string sent = provider.requests()[asked + 1].body;
    EXPECT_EQ(sent.find("PRIVATE-KEY-MARKER") != std::string::npos, !local_program);
    EXPECT_EQ(std::filesystem::exists(env.home() / "X"), !local_program);
  }
}

}  // namespace
}  // namespace zarvo
