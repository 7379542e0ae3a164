// The view 任务与运行 and the chat composer's 路由执行 in the real window under
// Xvfb, with the scripted model: a finished run from the store and a stalled
// chat turn listed, the stalled one followed and cancelled with a reason; a
// routed query whose confirmation 批准 answers with its route above the reply,
// and one whose 拒绝 leaves a cancelled run; a task created through the form,
// and the store's team task resumed, its steps completed live and its
// artifact opened.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "agent_runs/task_runtime.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

testing::FakeReply route_needing_approval() {
  Json route{{"primary_intent", "direct_answer"}, {"recommended_role", "planner"}, {"requiresHumanApproval", true}};
  return testing::FakeReply::json(testing::openai_json_answer(route.dump()));
}

TEST(RunsWindow, ListsFollowsAndCancelsRunsAndRoutesAQueryThroughItsApproval) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::FakeReply stalled = testing::FakeReply::sse({testing::openai_delta_event({{"content", "开始写"}})});
  stalled.stall = true;
  auto role = [](const char* content) { return testing::FakeReply::json(testing::openai_json_answer(content)); };
  provider.script(
      {stalled, route_needing_approval(), testing::openai_text_reply("批准后的答复"), route_needing_approval(),
       // The resume routes the task's goal again, then its team's
       // three roles run, the review approving.
       role(R"({"primary_intent": "automation", "recommended_role": "planner", "requiresMultiAgent": true})"),
       role(R"({"summary": "planned"})"), role(R"({"summary": "scheduled"})"),
       role(R"({"summary": "fine", "approved": true})")});
  provider.answer_only("/v1/chat/completions");
  testing::write_chat_model_store(env, {.endpoint = provider.base_url(), .api_key = "k", .model = "m"});
  testing::change_stored_home(env, [](AppState& state) {
    ASSERT_TRUE(edit_store(state, [](AppStore& store) {
      AgentRunRecord done;
      done.id = "agent-run-1700000000000";
      done.source = "chat";
      done.status = "completed";
      done.progress.phase = "completed";
      done.input_summary = "早先完成的问题";
      done.output_summary = "chat response completed";
      done.created_at = 1700000000000;
      done.updated_at = 1700000000500;
      done.completed_at = 1700000000500;
      store.agent_runs.push_back(done);
      IntentRoute route;
      route.intent = "automation";
      route.goal = "keep the notes tidy";
      route.requires_multi_agent = true;
      create_runtime_task(store, "manual", "pending", "default", std::string("s-1"), std::string("keep the notes tidy"),
                          route, nullptr);
      return true;
    }));
  });

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=runs", 260);
  provider.cut_bodies();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the runs view is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["listed"], true) << line;
  EXPECT_EQ(result["statuses"], Json::array({"running", "completed"})) << line;
  EXPECT_EQ(result["finishedInput"], "早先完成的问题") << line;
  EXPECT_EQ(result["activeOnly"], Json::array({"running"})) << line;
  EXPECT_EQ(result["detailStatus"], "运行中") << line;
  EXPECT_EQ(result["detailPhase"], "模型正在回复") << line;
  EXPECT_EQ(result["detailInput"], "写一篇很长的文章") << line;
  EXPECT_EQ(result["events"], Json::array({"已排队", "已开始", "进展"})) << line;
  EXPECT_EQ(result["logs"], Json::array({"已排队", "已开始运行"})) << line;
  EXPECT_EQ(result["cancelledStatus"], "已取消") << line;
  EXPECT_EQ(result["cancelledOutput"], "不再需要") << line;
  EXPECT_EQ(result["cancelNotice"], "已取消运行") << line;
  EXPECT_EQ(result["cancelShown"], true) << line;
  ASSERT_TRUE(result["cancelEvents"].is_array()) << line;
  EXPECT_GE(result["cancelEvents"].size(), 5u) << line;
  // The detail names the run's session by its title, never by its id, and opens it.
  ASSERT_TRUE(result["sessionTitle"].is_string()) << line;
  EXPECT_NE(result["sessionTitle"], "") << line;
  EXPECT_EQ(result["sessionIdShown"], false) << line;
  EXPECT_EQ(result["sessionOpened"], true) << line;
  EXPECT_EQ(result["approvalHead"], "需要确认：运行前需要人工确认") << line;
  EXPECT_EQ(result["reply"], "批准后的答复") << line;
  EXPECT_EQ(result["routeIntent"], "直接回答") << line;
  EXPECT_EQ(result["order"], Json::array({"user", "route", "reply"})) << line;
  EXPECT_EQ(result["rejected"], true) << line;
  EXPECT_EQ(result["routedOn"], true) << line;
  EXPECT_EQ(result["routedAgain"], true) << line;
  EXPECT_EQ(result["created"], true) << line;
  EXPECT_EQ(result["teamOpened"], true) << line;
  ASSERT_TRUE(result["nodesBefore"].is_array()) << line;
  ASSERT_GT(result["nodesBefore"].size(), 0u) << line;
  EXPECT_EQ(result["nodesBefore"][0], "pending") << line;
  EXPECT_EQ(result["resumeDone"], true) << line;
  ASSERT_TRUE(result["nodesAfter"].is_array()) << line;
  // Read by place below: a short list ends the check rather than reading past it.
  ASSERT_EQ(result["nodesAfter"].size(), result["nodesBefore"].size()) << line;
  // The plan and the saved artifact, first and last, completed.
  EXPECT_EQ(result["nodesAfter"][0], "completed") << line;
  EXPECT_EQ(result["nodesAfter"].back(), "completed") << line;
  EXPECT_EQ(result["artifactHasJson"], true) << line;
  EXPECT_EQ(provider.requests().size(), 8u);
}

}  // namespace
}  // namespace zarvo
