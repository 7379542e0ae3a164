// A chat card naming files relative to the workspace opens each from the
// workspace in the real window under Xvfb: the file there shows its text, a
// name not there says it does not exist; neither is refused as outside.
#include <gtest/gtest.h>

#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(ChatFileReferenceWindow, AWorkspaceRelativePathOpensTheFileOrSaysItIsNotThere) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::write_file(env.home() / ".zarvo" / "spaces" / "default" / "notes" / "plan.md", "# plan\n");
  testing::FakeProvider provider;
  provider.script(
      {testing::FakeReply::sse(
           {testing::openai_tool_call_event(0, "call_plan", "knowledge_read", Json{{"path", "notes/plan.md"}}.dump()),
            testing::openai_tool_call_event(1, "call_none", "knowledge_read", Json{{"path", "notes/none.md"}}.dump()),
            testing::openai_delta_event(Json::object(), "tool_calls"), testing::openai_done_event()}),
       testing::openai_text_reply("看过了"),
       testing::FakeReply::json(testing::openai_json_answer("{\"title\":\"文件\"}"))});
  testing::write_official_chat_store(env, provider);
  testing::WindowRun run =
      testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=chat-file-reference", 60, 0,
                                "const expected = 2;\nconst panelPhoto = \"chat-file-reference\";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_EQ(result["panels"].size(), 2u) << line;
  const Json& plan = result["panels"][0];
  EXPECT_EQ(plan["reference"], "notes/plan.md") << line;
  EXPECT_EQ(plan["title"], "plan.md") << line;
  EXPECT_EQ(plan["text"], "# plan\n") << line;
  EXPECT_TRUE(plan["error"].is_null()) << line;
  const Json& none = result["panels"][1];
  EXPECT_EQ(none["reference"], "notes/none.md") << line;
  EXPECT_TRUE(none["error"].is_null()) << line;
  ASSERT_TRUE(none["facts"].is_string()) << line;
  EXPECT_NE(none["facts"].get<std::string>().find("不存在"), std::string::npos) << line;
}

}  // namespace
}  // namespace zarvo
