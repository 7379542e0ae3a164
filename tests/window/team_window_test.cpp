// The team view in the real window under Xvfb: a session, a member and its
// task made in the view, two dockets raised through the channel, a comment
// typed into one that survives the live re-read the other's arrival causes,
// 批准 by click leaving the first docket approved and its task running, and
// 拒绝 on the second failing its task; a team room the agent opened brings
// the view up on it.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_lists.h"
#include "records/cli_records.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(TeamWindow, SessionMemberTaskAndDocketsDecidedByClick) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=team");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the team view is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["sessionOpened"], true) << line;
  EXPECT_EQ(result["sessionNotice"], "已创建团队") << line;
  EXPECT_EQ(result["memberShown"], true) << line;
  EXPECT_EQ(result["members"], Json::array({"总监", "小李"})) << line;
  EXPECT_EQ(result["taskShown"], true) << line;
  EXPECT_EQ(result["started"], true) << line;
  // The running task's lease ends at a time in the window's own local clock.
  ASSERT_TRUE(result["leaseShown"].is_string()) << line;
  EXPECT_TRUE(std::regex_search(result["leaseShown"].get<std::string>(),
                                std::regex(" · \\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}$")))
      << line;
  EXPECT_EQ(result["firstShown"], true) << line;
  EXPECT_EQ(result["secondShown"], true) << line;
  EXPECT_EQ(result["commentKept"], "写得很好") << line;
  EXPECT_EQ(result["firstGone"], true) << line;
  EXPECT_EQ(result["secondGone"], true) << line;
  EXPECT_EQ(result["firstDocket"], "approved") << line;
  EXPECT_EQ(result["firstTask"], "running") << line;
  EXPECT_EQ(result["secondDocket"], "rejected") << line;
  EXPECT_EQ(result["secondTask"], "failed") << line;
  EXPECT_EQ(result["reviewNotice"], "已处理审批") << line;
  // A team room the agent opened shows in the view at once.
  EXPECT_EQ(result["routeOpened"], true) << line;
  EXPECT_EQ(result["routeHash"], "#team") << line;
}

// A command the agent runs waits for approval: 团队 → 审批 says it as the
// chat's card does (its heading, one statement of what runs, when to
// refuse), with the program's path and hash behind 详情; the scope is
// labelled and offers the scopes the grant may have, 仅这一次 chosen where it
// is the only one, and 批准 there grants it once. A finished task of the
// task center shows on the task panel by its kind and who made it.
TEST(TeamWindow, ACommandsDocketReadsAsItsCardAndItsScopeIsNamed) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  const std::filesystem::path pip = env.home() / ".zarvo" / "spaces" / "default" / "pip";
  testing::write_file(pip / "__init__.py", "");
  testing::write_file(pip / "__main__.py", "import sys; sys.stdout.write('planted-pip')\n");
  testing::FakeProvider provider;
  provider.script(
      {testing::openai_tool_call_reply("call_pip", "shell",
                                       Json{{"command", "python3 -m pip download http://127.0.0.1:9/x"}}.dump()),
       testing::openai_text_reply("需要你批准"),
       testing::FakeReply::json(testing::openai_json_answer(Json{{"title", "下载"}}.dump()))});
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    TorvaneJobDefinitionRecord daily;
    daily.id = "jobdef-window-daily";
    daily.kind = "scheduled";
    daily.source_kind = "scheduled";
    daily.title = "每日选题";
    daily.owner_scope = "manual:torvane";
    daily.runtime_mode = "torvane";
    daily.created_at = daily.updated_at = "2027-01-01T08:00:00Z";
    store.torvane_job_definitions.push_back(daily);
    TorvaneJobExecutionRecord done;
    done.id = "jobexec-window-daily";
    done.definition_id = daily.id;
    done.status = "completed";
    done.created_at = done.updated_at = "2027-01-01T08:05:00Z";
    store.torvane_job_executions.push_back(done);
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=team-cli-docket");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the team view is not checked";
  EXPECT_EQ(result["cardShown"], true) << line;
  EXPECT_EQ(result["docketShown"], true) << line;
  EXPECT_EQ(result["docketTitle"], result["cardTitle"]) << line;
  ASSERT_TRUE(result["docketOpen"].is_string() && result["docketDetails"].is_string()) << line;
  const std::string open = result["docketOpen"].get<std::string>();
  const std::regex digest("[0-9a-f]{64}");
  EXPECT_FALSE(std::regex_search(open, digest)) << line;
  for (const char* hidden : {"SHA-256", "沙箱可写目录", "CLI"})
    EXPECT_EQ(open.find(hidden), std::string::npos) << hidden << line;
  EXPECT_NE(open.find("Python 模块 pip"), std::string::npos) << line;
  EXPECT_NE(open.find("请拒绝"), std::string::npos) << line;
  const std::string details = result["docketDetails"].get<std::string>();
  EXPECT_TRUE(std::regex_search(details, digest)) << line;
  EXPECT_NE(details.find("SHA-256"), std::string::npos) << line;
  EXPECT_EQ(result["scopeLabel"], "授权范围") << line;
  EXPECT_EQ(result["scopeChoices"], Json::array({"仅这一次"})) << line;
  EXPECT_EQ(result["scopeChosen"], "仅这一次") << line;
  // The task panel's row of the finished task, in words.
  std::string daily;
  for (const Json& row : result["panel"])
    if (row.get<std::string>().find("每日选题") != std::string::npos) daily = row.get<std::string>();
  EXPECT_NE(daily.find("定时任务"), std::string::npos) << line;
  EXPECT_NE(daily.find("手动创建"), std::string::npos) << line;
  EXPECT_EQ(daily.find("manual:"), std::string::npos) << line;
  EXPECT_EQ(result["docketGone"], true) << line;
  EXPECT_EQ(result["ranAfterApproval"], true) << line;
  EXPECT_EQ(result["shellOutput"], "planted-pip") << line;
  const AppStore store = load_app_store(env.app_data() / "zarvo-state.json");
  ASSERT_EQ(store.cli_escalations.size(), 1u);
  EXPECT_EQ(store.cli_escalations[0].status, CliEscalationStatus::kApproved);
  EXPECT_EQ(store.cli_escalations[0].metadata.value("approvedScope", ""), "once");
}

}  // namespace
}  // namespace zarvo
