// The chat view's 子代理 panel in the real window under Xvfb, with the scripted
// model: a routed query sent with 真实子代理 on runs the route's team as child
// agents whose rows fill the panel from the spawn's events, a child's
// approval request decided under its row; a child's session
// opens read only and is listed under its parent only; 停止 during a stalled
// child ends the spawn; the 任务与运行 view lists the children's tasks under
// their parent. The sessions the app started for itself (Torvane's set-up
// turns and runner, a scheduled task's run) and a query's children are
// folded under their owner, never mixed with the person's chats.
#include <gtest/gtest.h>

#include <fstream>

#include "app_state/app_store.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_access.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"
#include "torvane/onboarding_artifacts.h"
#include "torvane/torvane_sessions.h"

namespace zarvo {
namespace {

testing::FakeReply json_answer(const Json& value) {
  return testing::FakeReply::json(testing::openai_json_answer(value.dump()));
}

// "knowledge_retrieval" gives the team planner, researcher and reviewer.
testing::FakeReply team_route() {
  return json_answer(
      {{"primary_intent", "knowledge_retrieval"}, {"recommended_role", "planner"}, {"requiresMultiAgent", true}});
}

testing::FakeReply child_answer(const Json& value) { return testing::openai_text_reply(value.dump()); }

// What earlier runs of Torvane and the scheduler left in the list: the three
// set-up turns, the runner's session and a scheduled task's run, each as the
// app makes it.
void add_app_sessions(AppStore& store) {
  auto add = [&](const std::string& id, const std::string& title, int n) {
    ChatSessionRecord& session =
        store.chat_sessions.emplace_back(ChatSessionRecord{.id = id,
                                                           .title = title,
                                                           .created_at = std::to_string(1700000000000 + n),
                                                           .updated_at = std::to_string(1700000000000 + n)});
    mark_session_records_whole(store, id);
    return &session;
  };
  int n = 0;
  for (const char* kind : {"soul", "brand_profile", "writing_style_skill"}) {
    const std::string id = onboarding_artifact_session_id("default", kind);
    add(id, "Zarvo 初始化", ++n)->metadata =
        Json{{"contextType", "torvane"}, {"contextId", id.substr(id.find(':', 16) + 1)}, {"isContextBound", true}};
  }
  mark_torvane_session(*add(torvane_singleton_session_id("default"), "Torvane", ++n), "default",
                       torvane_singleton_context_id("default"), std::nullopt, std::nullopt);
  mark_torvane_session(*add(torvane_automation_session_id("default", "scheduled", "job-1"), "每日巡检", ++n), "default",
                       torvane_singleton_context_id("default"), std::string("scheduled"), std::string("job-1"));
}

Json read_store(const testing::TempEnv& env) {
  std::ifstream in(env.app_data() / "zarvo-state.json");
  return Json::parse(in, nullptr, false);
}

TEST(SubagentsWindow, PanelFollowsRealChildrenOpensThemReadOnlyAndStopsTheSpawn) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::FakeReply stalled = testing::FakeReply::sse({": opened\n\n"});
  stalled.stall = true;
  // The planner asks the user through the command tool before it answers.
  const Json ask{{"action", "approval.request"},
                 {"payload", {{"title", "规划前确认"}, {"summary", "按三步规划"}, {"timeoutMs", 600000}}}};
  provider.script({team_route(), testing::openai_tool_call_reply("call_planner_ask", "workflow", ask.dump()),
                   child_answer({{"summary", "先列提纲"}}), child_answer({{"summary", "找到三条笔记"}}),
                   child_answer({{"summary", "审过了"}, {"approved", true}}), testing::openai_text_reply("综合答复"),
                   team_route(), stalled});
  testing::write_official_chat_store(env, provider);
  testing::change_stored_home(env, [](AppState& state) {
    ASSERT_TRUE(edit_store(state, [](AppStore& store) {
      add_app_sessions(store);
      return true;
    }));
  });

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=subagents");
  provider.cut_bodies();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the subagent panel is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["realDisabledFirst"], true) << line;
  EXPECT_EQ(result["routedOn"], true) << line;
  EXPECT_EQ(result["realOn"], true) << line;
  EXPECT_EQ(result["childAsked"], true) << line;
  EXPECT_EQ(result["childAskTitle"], "规划前确认") << line;
  EXPECT_EQ(result["childAskRole"], "planner") << line;
  EXPECT_EQ(result["childAnswered"], "已批准") << line;
  EXPECT_EQ(result["panelShown"], true) << line;
  EXPECT_EQ(result["roles"], Json::array({"planner", "researcher", "reviewer"})) << line;
  EXPECT_EQ(result["stages"], Json::array({"阶段 1", "阶段 2", "阶段 3"})) << line;
  EXPECT_EQ(result["statuses"], Json::array({"completed", "completed", "completed"})) << line;
  EXPECT_EQ(result["summaries"], Json::array({"先列提纲", "找到三条笔记", "审过了"})) << line;
  EXPECT_EQ(result["times"], Json::array({true, true, true})) << line;
  EXPECT_EQ(result["collab"], " · 协作会话 查一下笔记里的资料") << line;
  EXPECT_EQ(result["stopAfterDone"], false) << line;
  EXPECT_EQ(result["order"], Json::array({"user", "route", "subagents", "reply"})) << line;

  // The reviews the children's completion claims wait for are named in the
  // chat, counted on 团队, and opened there.
  EXPECT_EQ(result["decisionsShown"], true) << line;
  const std::string decisions = result["decisionsText"].is_string() ? result["decisionsText"].get<std::string>() : "";
  // Each claim by its role's name, as 审批 shows it.
  for (const char* role : {"规划", "研究", "审阅"})
    EXPECT_NE(decisions.find(std::string("验收") + role + "的完成声明"), std::string::npos) << line;
  EXPECT_EQ(result["teamCount"], "3") << line;
  EXPECT_EQ(result["teamLabel"], "团队（3 项待审批）") << line;
  EXPECT_EQ(result["reviewOpened"], true) << line;
  EXPECT_EQ(result["reviewTab"], "审批") << line;
  EXPECT_EQ(result["reviewTitles"], Json::array({"验收审阅的完成声明", "验收研究的完成声明", "验收规划的完成声明"}))
      << line;

  EXPECT_EQ(result["childrenFolded"], "▸ 子代理 · 3") << line;
  EXPECT_EQ(result["childrenHidden"], true) << line;
  EXPECT_EQ(result["childrenListed"], true) << line;
  EXPECT_EQ(result["childNames"], Json::array({"子代理 · planner", "子代理 · researcher", "子代理 · reviewer"}))
      << line;
  EXPECT_EQ(result["topRows"], 1) << line;
  EXPECT_EQ(result["topTitles"].size(), 1u) << line;
  EXPECT_EQ(result["ownerGroups"], Json::array({"▸ Torvane · 4", "▸ 定时任务 · 1"})) << line;
  EXPECT_EQ(result["ownerRowsHidden"], true) << line;
  // Rows of one title tell themselves apart by their time (local, so only
  // the title is compared here).
  ASSERT_EQ(result["torvaneRows"].size(), 4u) << line;
  EXPECT_EQ(result["torvaneRows"][0], "Torvane") << line;
  for (size_t i = 1; i < 4; ++i)
    EXPECT_EQ(result["torvaneRows"][i].get<std::string>().rfind("Zarvo 初始化 · ", 0), 0u) << line;
  EXPECT_EQ(result["schedulerRows"], Json::array({"每日巡检"})) << line;
  EXPECT_EQ(result["childOpened"], true) << line;
  EXPECT_EQ(result["childReadOnly"], true) << line;
  EXPECT_EQ(result["childComposer"], false) << line;
  EXPECT_EQ(result["childShows"], true) << line;
  EXPECT_EQ(result["topRowsWithChildOpen"], 1) << line;

  EXPECT_EQ(result["routedAgain"], true) << line;
  EXPECT_EQ(result["realAgain"], true) << line;
  EXPECT_EQ(result["runningBeforeStop"], Json::array({"running"})) << line;
  EXPECT_EQ(result["stopped"], true) << line;
  EXPECT_EQ(result["afterStop"], Json::array({"failed"})) << line;
  EXPECT_EQ(result["stopErrors"], Json::array({"subagent spawn cancelled"})) << line;
  EXPECT_EQ(result["stopButtonGone"], true) << line;

  EXPECT_EQ(result["childTasks"], true) << line;
  ASSERT_TRUE(result["taskParents"].is_array()) << line;
  EXPECT_EQ(result["taskParents"].size(), 1u) << line;
  EXPECT_EQ(result["childrenUnderParent"], true) << line;

  // The switch sent the metadata: the children ran as tasks of their own.
  Json store = read_store(env);
  ASSERT_TRUE(store.is_object());
  size_t child_tasks = 0;
  for (const Json& task : store["runtimeTasks"]) child_tasks += task.value("taskType", "") == "subagent";
  EXPECT_EQ(child_tasks, 4u);
  EXPECT_EQ(provider.requests().size(), 8u);
}

}  // namespace
}  // namespace zarvo
