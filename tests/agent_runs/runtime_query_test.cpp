// The routed runtime query in process: the real-subagent switch, the routed
// generation's message, the nesting limit, the race of queries in one
// session, a confirmed and a rejected approval, and a cancel that reaches
// the team run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "chat/runtime_chat_request.h"
#include "commands/agent_runs/runtime_query.h"
#include "commands/dispatch.h"
#include "agent_runs/agent_runs.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

Json model_settings(const FakeProvider& provider) {
  return {{"api_endpoint", provider.base_url()}, {"model_name", "m-chat"}, {"api_key", "sk-test"}};
}

FakeReply route_answer(Json route) { return FakeReply::json(testing::openai_json_answer(route.dump())); }

TEST(RealSubagents, MetadataThenSettings) {
  Json on{{"experimental", {{"realSubagentsEnabled", true}}}};
  Json off{{"experimental", {{"realSubagentsEnabled", false}}}};
  struct Case {
    Json settings;
    std::optional<Json> metadata;
    bool enabled;
  } cases[] = {
      {Json::object(), std::nullopt, false},
      {on, std::nullopt, true},
      {on, Json{{"useRealSubagents", false}}, false},
      {off, Json{{"useRealSubagents", true}}, true},
      {Json::object(), Json{{"useRealSubagents", "true"}}, false},
      {on, Json{{"useRealSubagents", "true"}}, true},
      {Json{{"experimental", {{"realSubagentsEnabled", "yes"}}}}, Json::array(), false},
      {Json{{"experimental", true}}, std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(real_subagents_enabled(c.settings, c.metadata ? &*c.metadata : nullptr), c.enabled)
        << c.settings.dump() << " " << (c.metadata ? c.metadata->dump() : "none");
}

TEST(RuntimeChatRequest, TheModelGetsTheTeamsDigestTheSessionTheUsersText) {
  IntentRoute route;
  route.intent = "knowledge_retrieval";
  route.reasoning = "why";
  struct Case {
    std::optional<Json> orchestration;
    std::string message;
  } cases[] = {
      {std::nullopt, "问题"},
      {Json{{"outputs", Json::array()}}, "问题"},
      {Json{{"promptSection", "x"}}, "问题"},
      {Json{{"outputs",
             {{{"roleId", " researcher "}, {"summary", " 找到三篇 "}},
              {{"roleId", "copywriter"}, {"summary", "写好了"}}}}},
       "问题\n\nSubagent orchestration summary:\n- researcher: 找到三篇\n- copywriter: 写好了"},
      {Json{{"outputs", {{{"roleId", "planner"}}}}}, "问题\n\nSubagent orchestration summary:\n- planner: "},
      {Json{{"outputs", {{{"summary", "no role"}}, {{"roleId", "  "}}}}}, "问题\n\nSubagent orchestration summary:\n"},
  };
  for (const Case& c : cases) {
    RuntimeChatRequest request =
        new_runtime_chat_request(std::string("s"), route, c.orchestration, "问题", Json{{"m", 1}}, WorkOrigin::user());
    EXPECT_EQ(request.generation.message, c.message);
    EXPECT_EQ(request.generation.stored_user_text, std::optional<std::string>("问题"));
    EXPECT_EQ(request.generation.kind, ChatGenerationKind::RuntimeQuery);
    EXPECT_EQ(request.generation.model_config, std::optional<Json>(Json{{"m", 1}}));
    RuntimeChatRequestEcho echo = runtime_chat_request_echo(request);
    EXPECT_EQ(echo.reasoning, "why");
    EXPECT_EQ(echo.route_value["intent"], "knowledge_retrieval");
    EXPECT_EQ(echo.route_value.size(), 12u);
    EXPECT_EQ(echo.orchestration, c.orchestration);
  }
}

class RuntimeQuery : public ::testing::Test {
 protected:
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, model_settings(provider));

  void SetUp() override { install_runtime_query_continuation(); }
  void TearDown() override { install_resolved_approval_handler(nullptr); }

  std::vector<AgentRunRecord> runs() {
    return with_store(*state, [](const AppStore& s) { return s.agent_runs; }).value();
  }
  AgentRunRecord run_of(const std::string& session) {
    for (const AgentRunRecord& run : runs())
      if (run.session_id == session) return run;
    return {};
  }
  // Waits (without a time limit of its own) until the session's run has ended.
  AgentRunRecord ended_run_of(const std::string& session) {
    for (int i = 0; i < 20000; ++i) {
      AgentRunRecord run = run_of(session);
      if (is_final_agent_run_status(run.status)) return run;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return run_of(session);
  }
};

TEST_F(RuntimeQuery, AQueryTheAgentStartsThreeLevelsDeepIsRefusedBeforeAnythingIsWritten) {
  RuntimeQueryDepthScope generation(2);
  for (ChannelCaller caller : {ChannelCaller::AgentTool}) {
    auto answer =
        dispatch_ipc_channel(*state, "runtime:query", Json{{"sessionId", "deep"}, {"message", "再查"}}, caller);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "agent nesting limit reached (3)");
  }
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(provider.request_count(), 0u);
}

TEST_F(RuntimeQuery, OfEightQueriesInOneSessionOneRegisters) {
  provider.script({route_answer(
      {{"primary_intent", "direct_answer"}, {"recommended_role", "planner"}, {"requiresHumanApproval", true}})});
  std::atomic<int> waiting{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      auto answer = dispatch_ipc_channel(*state, "runtime:query", Json{{"sessionId", "race"}, {"message", "一起"}});
      if (answer.ok() && (*answer)["pendingApproval"] == true) ++waiting;
      if (!answer.ok() && answer.error().rfind("该会话已有 agent 正在运行：agent-run-", 0) == 0) ++refused;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(waiting.load(), 1);
  EXPECT_EQ(refused.load(), 7);
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(RuntimeQuery, AConfirmedQueryAnswersARejectedOneIsCancelled) {
  Json approval_route{{"primary_intent", "direct_answer"},
                      {"recommended_role", "planner"},
                      {"requiresHumanApproval", true}};
  provider.script(
      {route_answer(approval_route), testing::openai_text_reply("确认后的答复"), route_answer(approval_route)});
  auto asked = dispatch_ipc_channel(*state, "runtime:query", Json{{"sessionId", "ok"}, {"message", "要确认的"}});
  ASSERT_TRUE(asked.ok()) << asked.error();
  EXPECT_EQ((*asked)["pendingApproval"], true);
  EXPECT_EQ((*asked)["response"], "");
  EXPECT_EQ((*asked)["approval"]["sourceKind"], "runtime_query");
  EXPECT_EQ((*asked)["approval"]["sourceKey"], "ok:direct_answer");
  EXPECT_EQ(
      (*asked)["approval"]["details"]["description"],
      "当前 runtime query 被标记为 requiresHumanApproval，需要先确认再继续执行。intent=direct_answer role=planner");
  std::string approval_id = (*asked)["approval"]["approvalId"];
  AgentRunRecord waiting = run_of("ok");
  EXPECT_EQ(waiting.progress.phase, "waiting_approval");

  // The session takes no other query meanwhile.
  auto again = dispatch_ipc_channel(*state, "runtime:query", Json{{"sessionId", "ok"}, {"message", "再来"}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "该会话已有 agent 正在运行：" + waiting.id + " (runtime-query)");

  auto resolved = resolve_runtime_approval_by_call_id(*state, approval_id, true);
  ASSERT_TRUE(resolved.ok() && *resolved);
  hand_on_resolved_approval(*state, **resolved);
  AgentRunRecord done = ended_run_of("ok");
  EXPECT_EQ(done.status, "completed");
  EXPECT_EQ(done.output_summary, std::optional<std::string>("确认后的答复"));

  auto rejected_ask = dispatch_ipc_channel(*state, "runtime:query", Json{{"sessionId", "no"}, {"message", "要拒绝的"}});
  ASSERT_TRUE(rejected_ask.ok()) << rejected_ask.error();
  auto rejected = resolve_runtime_approval_by_call_id(*state, (*rejected_ask)["approval"]["approvalId"], false);
  ASSERT_TRUE(rejected.ok() && *rejected);
  hand_on_resolved_approval(*state, **rejected);
  AgentRunRecord cancelled = run_of("no");
  EXPECT_EQ(cancelled.status, "cancelled");
  EXPECT_EQ(cancelled.error, std::optional<std::string>("runtime approval rejected"));
  EXPECT_EQ(provider.request_count(), 3u);
}

TEST_F(RuntimeQuery, AnAnswerToAQueryWhoseRunWasCancelledIsDropped) {
  provider.script({route_answer(
      {{"primary_intent", "direct_answer"}, {"recommended_role", "planner"}, {"requiresHumanApproval", true}})});
  auto asked = dispatch_ipc_channel(*state, "runtime:query", Json{{"sessionId", "gone"}, {"message", "x"}});
  ASSERT_TRUE(asked.ok()) << asked.error();
  std::string run_id = run_of("gone").id;
  ASSERT_TRUE(dispatch_ipc_channel(*state, "agent-runs:cancel", Json{{"runId", run_id}}).ok());
  auto resolved = resolve_runtime_approval_by_call_id(*state, (*asked)["approval"]["approvalId"], true);
  ASSERT_TRUE(resolved.ok() && *resolved);
  hand_on_resolved_approval(*state, **resolved);
  EXPECT_EQ(run_of("gone").status, "cancelled");
  EXPECT_FALSE(run_of("gone").error);
  EXPECT_EQ(provider.request_count(), 1u);
}

TEST_F(RuntimeQuery, WithoutASessionTheGenerationMakesOne) {
  provider.script({route_answer({{"primary_intent", "direct_answer"}, {"recommended_role", "planner"}}),
                   testing::openai_text_reply("新会话的答复")});
  // A blank session id counts as none.
  auto answer = dispatch_ipc_channel(*state, "runtime:query", Json{{"sessionId", "  "}, {"message", "无会话"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["response"], "新会话的答复");
  EXPECT_EQ((*answer)["sessionId"].get<std::string>().rfind("session-", 0), 0u);
  ASSERT_EQ(runs().size(), 1u);
  AgentRunRecord run = runs()[0];
  EXPECT_FALSE(run.session_id);
  EXPECT_EQ(run.runtime_mode, "torvane");
  EXPECT_EQ(run.metadata["requestId"], "runtime:query:new-session");
  EXPECT_EQ(run.status, "completed");
}

TEST_F(RuntimeQuery, AFailedSubagentSpawnFailsTheQuery) {
  ::setenv("ZARVO_SUBAGENT_SPAWN_TIMEOUT_MS", "300", 1);
  FakeReply stalled = FakeReply::sse({": opened\n\n"});
  stalled.stall = true;
  provider.script({route_answer({{"primary_intent", "knowledge_retrieval"},
                                 {"recommended_role", "researcher"},
                                 {"requiresMultiAgent", true}}),
                   stalled});
  auto answer =
      dispatch_ipc_channel(*state, "runtime:query",
                           Json{{"sessionId", "real"}, {"message", "查"}, {"metadata", {{"useRealSubagents", true}}}});
  ::unsetenv("ZARVO_SUBAGENT_SPAWN_TIMEOUT_MS");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "subagent spawn timed out after 300 ms");
  EXPECT_EQ(run_of("real").status, "failed");
  EXPECT_EQ(run_of("real").error, std::optional<std::string>("subagent spawn timed out after 300 ms"));
  EXPECT_EQ(provider.request_count(), 2u);
}

TEST_F(RuntimeQuery, ACancelBeforeARoleEndsTheTeamRun) {
  // The planner's answer is held until the run was cancelled meanwhile.
  FakeReply planner = FakeReply::json(testing::openai_json_answer(R"({"summary": "plan"})"));
  planner.chunk_delay = std::chrono::milliseconds(300);
  provider.script({route_answer({{"primary_intent", "knowledge_retrieval"},
                                 {"recommended_role", "researcher"},
                                 {"requiresMultiAgent", true}}),
                   planner});
  std::thread canceller([&] {
    for (int i = 0; i < 20000; ++i) {
      AgentRunRecord run = run_of("team");
      if (run.progress.phase == "orchestrating") {
        (void)dispatch_ipc_channel(*state, "agent-runs:cancel", Json{{"runId", run.id}});
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto answer = dispatch_ipc_channel(*state, "runtime:query", Json{{"sessionId", "team"}, {"message", "查资料"}});
  canceller.join();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "subagent orchestration cancelled");
  AgentRunRecord run = run_of("team");
  EXPECT_EQ(run.status, "cancelled");
  // The route and at most the planner (the cancel may come before it): no
  // further role and no generation.
  EXPECT_LE(provider.request_count(), 2u);
}

}  // namespace
}  // namespace zarvo
