// A session reopened after a restart in the real window under Xvfb shows
// what its turns showed live: a routed query's route line and its 子代理
// panel (each child's role, stage and state, the planner's approval request
// answered), and a turn the program's end cut off says so, with 重试, which
// asks again in its place.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/session_index.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_load.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

constexpr char kCutQuestion[] = "写一首关于秋天的诗";

testing::FakeReply json_answer(const Json& value) {
  return testing::FakeReply::json(testing::openai_json_answer(value.dump()));
}

// The session "秋天的诗" of an earlier run, whose turn was running when that
// run ended: the question stored, no reply, its run still marked running.
void add_cut_session(AppStore& store) {
  store.chat_sessions.push_back(ChatSessionRecord{
      .id = "s-cut", .title = "秋天的诗", .created_at = "1700000000000", .updated_at = "1700000000100"});
  ChatMessageRecord asked;
  asked.id = "s-cut-m0";
  asked.session_id = "s-cut";
  asked.role = "user";
  asked.content = kCutQuestion;
  asked.created_at = "1700000000050";
  store.chat_messages.push_back(asked);
  mark_session_records_whole(store, "s-cut");
  AgentRunRecord run;
  run.id = "run-cut";
  run.session_id = "s-cut";
  run.runtime_mode = "chat";
  run.source = "chat";
  run.status = "running";
  run.created_at = 1700000000060;
  run.started_at = 1700000000060;
  run.updated_at = 1700000000070;
  store.agent_runs.push_back(run);
}

size_t stored_user_messages(const testing::TempEnv& env, const std::string& session_id, const std::string& content) {
  const auto store_path = env.app_data() / "zarvo-state.json";
  auto entries = load_session_file_entries(store_path, session_id);
  if (!entries.ok()) return 0;
  size_t count = 0;
  for (const SessionFileEntry& entry : *entries)
    if (const auto* message = std::get_if<ChatMessageRecord>(&entry))
      count += message->role == "user" && message->content == content;
  return count;
}

TEST(ReopenedTurnsWindow, ARoutedQueryKeepsItsRouteAndPanelAndACutOffTurnSaysSoWithRetry) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  const Json ask{{"action", "approval.request"},
                 {"payload", {{"title", "规划前确认"}, {"summary", "按三步规划"}, {"timeoutMs", 600000}}}};
  provider.script({
      json_answer(
          {{"primary_intent", "knowledge_retrieval"}, {"recommended_role", "planner"}, {"requiresMultiAgent", true}}),
      testing::openai_tool_call_reply("call_ask", "workflow", ask.dump()),
      testing::openai_text_reply(Json{{"summary", "先列提纲"}}.dump()),
      testing::openai_text_reply(Json{{"summary", "找到三条笔记"}}.dump()),
      testing::openai_text_reply(Json{{"summary", "审过了"}, {"approved", true}}.dump()),
      testing::openai_text_reply("综合答复：三条笔记都在。"),
      testing::openai_text_reply("秋天来了，叶子落了。"),
  });
  testing::write_official_chat_store(env, provider, add_cut_session);

  testing::WindowRun live = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=routed-query", 180);
  ASSERT_EQ(live.status, 0) << live.output << live.errors;
  ASSERT_TRUE(live.result.is_object()) << live.output << live.errors;
  if (live.result["views"] == false) GTEST_SKIP() << "no front-end views in this build: the chat is not checked";
  ASSERT_EQ(live.result["step"], "done") << live.line;
  ASSERT_EQ(live.result["panelDone"], true) << live.line;
  Json shown = live.result["live"];

  testing::WindowRun again = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=reopened-turns", 180);
  provider.cut_bodies();
  ASSERT_EQ(again.status, 0) << again.output << again.errors;
  Json result = again.result;
  ASSERT_TRUE(result.is_object()) << again.output << again.errors;
  const std::string& line = again.line;
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_EQ(result["routedOpened"], true) << line;

  // The reopened routed query: the route line, one panel whose rows are the
  // live ones (roles, stages, states, summaries, the answered request).
  Json reopened = result["reopened"];
  EXPECT_EQ(reopened["route"], shown["route"]) << line << "\nlive: " << live.line;
  EXPECT_NE(reopened["route"].get<std::string>().find("路由："), std::string::npos) << line;
  EXPECT_EQ(reopened["panels"], 1) << line;
  ASSERT_EQ(reopened["rows"].size(), 3u) << line;
  EXPECT_EQ(reopened["rows"], shown["rows"]) << line << "\nlive: " << live.line;
  EXPECT_NE(reopened["rows"][0]["docket"].get<std::string>().find("规划前确认"), std::string::npos) << line;
  EXPECT_EQ(reopened["asked"], shown["asked"]) << line;
  EXPECT_EQ(reopened["replies"], shown["replies"]) << line;
  EXPECT_EQ(reopened["errors"], Json::array()) << line;

  // The turn the program's end cut off says so, with 重试; the retry's
  // reply takes its place and the question stays stored once.
  EXPECT_EQ(result["cutListed"], true) << line;
  EXPECT_EQ(result["cut"]["asked"], Json::array({kCutQuestion})) << line;
  EXPECT_EQ(result["cut"]["errors"], Json::array({"这次回答被中断了：程序在回答完成前退出"})) << line;
  EXPECT_EQ(result["cut"]["retry"], true) << line;
  EXPECT_EQ(result["retried"], true) << line;
  EXPECT_EQ(result["afterRetry"]["asked"], Json::array({kCutQuestion})) << line;
  EXPECT_EQ(result["afterRetry"]["errors"], Json::array()) << line;
  EXPECT_EQ(stored_user_messages(env, "s-cut", kCutQuestion), 1u) << line;
}

}  // namespace
}  // namespace zarvo
