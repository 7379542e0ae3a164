// The chat view's cards of the in-app command tool in the real window under
// Xvfb, with the scripted model: a "memory.search" card shows its action, its
// count and the result behind 详情; refused calls show their code, message
// and hint; an "approval.request" card shows its
// docket with the time left, and 批准 clicked in it ends the wait "resolved";
// one nobody answers ends in its timeout.
#include <gtest/gtest.h>

#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(CommandToolWindow, SearchCardCountsAndApprovalCardResolvesByClick) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  const Json search{{"action", "memory.search"}, {"payload", Json{{"query", "露营"}}.dump()}};
  const Json approval{{"action", "approval.request"},
                      {"payload",
                       {{"title", "发布前确认"},
                        {"summary", "发布露营攻略"},
                        {"body", "将把攻略发布到公开频道"},
                        {"timeoutMs", 600000}}}};
  // Nobody answers this one: it waits its shortest time.
  const Json unanswered{{"action", "approval.request"}, {"payload", {{"title", "无人处理"}, {"timeoutMs", 1000}}}};
  provider.script(
      {testing::FakeReply::sse(
           {testing::openai_tool_call_event(0, "call_search", "workflow", search.dump()),
            testing::openai_tool_call_event(1, "call_command", "workflow", Json{{"command", "help"}}.dump()),
            testing::openai_tool_call_event(2, "call_deferred", "workflow", Json{{"action", "mcp.enable"}}.dump()),
            testing::openai_tool_call_event(3, "call_approval", "workflow", approval.dump()),
            testing::openai_tool_call_event(4, "call_unanswered", "workflow", unanswered.dump()),
            testing::openai_delta_event(Json::object(), "tool_calls"), testing::openai_done_event()}),
       testing::openai_text_reply("已获批准，继续发布"),
       testing::FakeReply::json(testing::openai_json_answer("{\"title\":\"露营\"}"))});
  testing::write_official_chat_store(env, provider);

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=command-tool");
  provider.cut_bodies();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true)
    GTEST_SKIP() << "no front-end views in this build: the command tool cards are not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_FALSE(result.contains("addError")) << line;
  EXPECT_EQ(result["searchDone"], true) << line;
  EXPECT_EQ(result["searchAction"], "memory.search") << line;
  EXPECT_EQ(result["searchCount"], "2 条结果") << line;
  EXPECT_EQ(result["detailsClosed"], true) << line;
  EXPECT_EQ(result["detailsOpen"], true) << line;
  EXPECT_EQ(result["detailsHold"], true) << line;

  // A command string from the model is refused; a deferred action names
  // where to look for it.
  EXPECT_EQ(result["commandAction"], "app_cli.command") << line;
  EXPECT_EQ(result["commandLine"], "help") << line;
  EXPECT_EQ(result["commandCode"], "LEGACY_COMMAND_DISABLED") << line;
  EXPECT_EQ(result["deferredCode"], "ACTION_DEFERRED") << line;
  ASSERT_TRUE(result["deferredHint"].is_string()) << line;
  EXPECT_NE(result["deferredHint"].get<std::string>().find("tool_search"), std::string::npos) << line;
  // A failed call reads as the other failed tool cards: the tool by its
  // name and the call not finished, in the open; the action, the command
  // line, the code and the answer behind 详情.
  for (const char* key : {"command", "deferred"}) {
    const std::string k = key;
    EXPECT_EQ(result[k + "Head"], "应用命令 · 失败") << line;
    EXPECT_EQ(result[k + "Shown"], "应用命令 · 失败调用没有完成") << line;
  }
  const std::string command_detail = result.value("commandDetail", "");
  EXPECT_NE(command_detail.find("LEGACY_COMMAND_DISABLED"), std::string::npos) << line;
  EXPECT_NE(command_detail.find("help"), std::string::npos) << line;
  EXPECT_NE(result.value("deferredDetail", "").find("tool_search"), std::string::npos) << line;

  EXPECT_EQ(result["docketShown"], true) << line;
  EXPECT_EQ(result["approvalStatus"], "等待审批") << line;
  EXPECT_EQ(result["docketTitle"], "发布前确认") << line;
  EXPECT_EQ(result["docketSummary"], "发布露营攻略") << line;
  EXPECT_EQ(result["docketBody"], "将把攻略发布到公开频道") << line;
  ASSERT_TRUE(result["timeLeft"].is_string()) << line;
  // Counted from the docket's creation with the request's ten minutes.
  const std::string left = result["timeLeft"];
  EXPECT_TRUE(left.rfind("剩余 10 分", 0) == 0 || left.rfind("剩余 9 分", 0) == 0) << line;
  EXPECT_EQ(result["resolved"], true) << line;
  EXPECT_EQ(result["outcomeStatus"], "resolved") << line;
  EXPECT_EQ(result["outcomeText"], "已批准") << line;
  EXPECT_EQ(result["buttonsGone"], true) << line;
  EXPECT_EQ(result["timedOut"], true) << line;
  EXPECT_EQ(result["timeoutTitle"], "无人处理") << line;
  ASSERT_TRUE(result["timeoutText"].is_string()) << line;
  EXPECT_EQ(result["timeoutText"].get<std::string>().rfind("等待超时：", 0), 0u) << line;
  EXPECT_EQ(result["replied"], true) << line;
}

}  // namespace
}  // namespace zarvo
