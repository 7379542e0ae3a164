// Routed queries with real subagents in a row in the real window under
// Xvfb, with the scripted model: each planner asks under its row and is
// approved only after a quiet while, so the query's window call is answered
// long after it was made, once the page calls again. Every query is
// answered in the window, the window lives on, and each query's session
// keeps the person's message and the reply.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/store_load.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

// How many routed queries the check sends, one after the other (handed to
// its page as `rounds`).
constexpr int kRoutedApprovalRounds = 3;

testing::FakeReply json_answer(const Json& value) {
  return testing::FakeReply::json(testing::openai_json_answer(value.dump()));
}

testing::FakeReply child_answer(const Json& value) { return testing::openai_text_reply(value.dump()); }

// A child's answer with a long list of findings: the query's reply the
// window gets is then a large value of many parts.
Json child_report(const std::string& summary, bool approved = false) {
  Json risks = Json::array();
  for (int i = 0; i < 1500; ++i) risks.push_back("第 " + std::to_string(i) + " 条待核对的线索");
  Json report{{"summary", summary}, {"risks", risks}, {"issues", risks}};
  if (approved) report["approved"] = true;
  return report;
}

TEST(RoutedApprovalsWindow, EveryQueryIsAnsweredAfterALateApprovalAndItsSessionKept) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  const Json ask{{"action", "approval.request"},
                 {"payload", {{"title", "规划前确认"}, {"summary", "按三步规划"}, {"timeoutMs", 600000}}}};
  std::vector<testing::FakeReply> script;
  for (int i = 1; i <= kRoutedApprovalRounds; ++i) {
    script.push_back(json_answer(
        {{"primary_intent", "knowledge_retrieval"}, {"recommended_role", "planner"}, {"requiresMultiAgent", true}}));
    script.push_back(testing::openai_tool_call_reply("call_ask_" + std::to_string(i), "workflow", ask.dump()));
    script.push_back(child_answer(child_report("先列提纲")));
    script.push_back(child_answer(child_report("找到三条笔记")));
    script.push_back(child_answer(child_report("审过了", true)));
    script.push_back(testing::openai_text_reply("综合答复 " + std::to_string(i)));
  }
  provider.script(std::move(script));
  testing::write_official_chat_store(env, provider);

  testing::WindowRun run =
      testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=routed-approvals", 45 * kRoutedApprovalRounds + 60, 0,
                                "const rounds = " + std::to_string(kRoutedApprovalRounds) + ";");
  provider.cut_bodies();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_EQ(result["rounds"].size(), static_cast<size_t>(kRoutedApprovalRounds)) << line;
  for (const Json& round : result["rounds"]) {
    EXPECT_EQ(round["switches"], true) << round;
    EXPECT_EQ(round["asked"], true) << round;
    EXPECT_EQ(round["replied"], true) << round;
    EXPECT_EQ(round["panelDone"], true) << round;
  }
  EXPECT_EQ(result["answersAfter"], true) << line;

  // Each query's own session holds the message and the reply.
  const auto store_path = env.app_data() / "zarvo-state.json";
  AppStore store = load_app_store(store_path);
  std::map<std::string, std::vector<std::string>> dialogs;
  for (const ChatSessionRecord& session : store.chat_sessions) {
    auto messages = read_session_file_messages(store_path, session.id);
    if (!messages.ok() || messages->empty() || messages->front().content.rfind("第 ", 0) != 0) continue;
    for (const ChatMessageRecord& message : *messages) dialogs[messages->front().content].push_back(message.content);
  }
  ASSERT_EQ(dialogs.size(), static_cast<size_t>(kRoutedApprovalRounds)) << line;
  for (int i = 1; i <= kRoutedApprovalRounds; ++i) {
    const std::string asked = "第 " + std::to_string(i) + " 次查资料";
    EXPECT_EQ(dialogs[asked], (std::vector<std::string>{asked, "综合答复 " + std::to_string(i)})) << asked;
  }
}

// Two slow calls whose page is reloaded before their answers: one answered
// soon after its call, one long after it. The window answers both without
// touching what the old page left, loads the page again and lives on until
// it is asked to close.
TEST(RoutedApprovalsWindow, CallsOfAReloadedPageAreAnsweredAndTheWindowLivesOn) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=late-reply", 30, 5);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  // The check's own call ended with the page it came from.
  ASSERT_TRUE(run.result.is_object()) << run.output << run.errors;
  EXPECT_TRUE(run.result.contains("error")) << run.line;
  EXPECT_NE(run.output.find("exit=0"), std::string::npos) << run.output << run.errors;
  EXPECT_EQ(run.errors.find("panic"), std::string::npos) << run.errors;
  // Both commands ran to their end while the new page was up.
  std::ifstream in(env.app_data() / "zarvo-state.json");
  const Json store = Json::parse(in, nullptr, false);
  ASSERT_TRUE(store.is_object());
  std::vector<std::string> statuses;
  for (const Json& execution : store.value("cliExecutions", Json::array()))
    statuses.push_back(execution.value("status", ""));
  EXPECT_EQ(statuses, (std::vector<std::string>{"completed", "completed"}))
      << store.value("cliExecutions", Json()).dump();
}

}  // namespace
}  // namespace zarvo
