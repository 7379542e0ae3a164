// The shell tool's cards in the real window under Xvfb: the scripted model
// runs a printf, a command that exits with 3 and one with a ";", and each
// card shows its command, its output, its exit code and, for the ";", what
// ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(ShellToolWindow, CardsShowOutputAndExitCode) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  testing::FakeProvider provider;
  provider.script({testing::FakeReply::sse(
                       {testing::openai_tool_call_event(0, "call_print", "shell",
                                                        Json{{"command", "printf 'window shell output'"}}.dump()),
                        testing::openai_tool_call_event(1, "call_exit", "shell",
                                                        Json{{"command", "sh -c 'echo failing; exit 3'"}}.dump()),
                        testing::openai_tool_call_event(2, "call_joined", "shell",
                                                        Json{{"command", "echo first; echo second"}}.dump()),
                        testing::openai_delta_event(Json::object(), "tool_calls"), testing::openai_done_event()}),
                   testing::openai_text_reply("两个命令都运行了"),
                   testing::FakeReply::json(testing::openai_json_answer("{\"title\":\"命令\"}"))});
  testing::write_official_chat_store(env, provider);

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=shell");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the shell card is not checked";
  EXPECT_EQ(result["step"], "done") << run.line;
  ASSERT_EQ(result["cards"].size(), 3u) << run.line;
  Json& printed = result["cards"][0];
  EXPECT_EQ(printed["command"], "printf 'window shell output'") << run.line;
  EXPECT_EQ(printed["output"], "window shell output") << run.line;
  EXPECT_EQ(printed["status"], "完成") << run.line;
  ASSERT_TRUE(printed["exit"].is_string()) << run.line;
  EXPECT_NE(printed["exit"].get<std::string>().find("退出码 0"), std::string::npos) << run.line;
  Json& failed = result["cards"][1];
  EXPECT_EQ(failed["status"], "失败") << run.line;
  ASSERT_TRUE(failed["exit"].is_string()) << run.line;
  EXPECT_NE(failed["exit"].get<std::string>().find("退出码 3"), std::string::npos) << run.line;
  EXPECT_EQ(failed["output"], "failing\n") << run.line;
  EXPECT_TRUE(printed["ran"].is_null()) << run.line;
  // A ";" separates nothing: the card says that only echo ran, with the rest as its arguments.
  Json& joined = result["cards"][2];
  EXPECT_EQ(joined["output"], "first; echo second\n") << run.line;
  ASSERT_TRUE(joined["ran"].is_string()) << run.line;
  EXPECT_NE(joined["ran"].get<std::string>().find("只运行了 echo"), std::string::npos) << run.line;
  EXPECT_NE(joined["ran"].get<std::string>().find("“;”"), std::string::npos) << run.line;
}

// A command led by cd runs nothing (cd is the shell's own, no program):
// the card says so, with the sh -c form that hands the text to a shell.
TEST(ShellToolWindow, ACommandLedByCdSaysNothingRanAndHowToRunIt) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  testing::FakeProvider provider;
  provider.script({testing::openai_tool_call_reply("call_cd", "shell", Json{{"command", "cd sub && ./run.sh"}}.dump()),
                   testing::openai_text_reply("没有运行"),
                   testing::FakeReply::json(testing::openai_json_answer("{\"title\":\"换目录\"}"))});
  testing::write_official_chat_store(env, provider);
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=shell-cards", 60, 0,
                                                     "const expected = 1;\nconst cardsPhoto = \"shell-cd-card\";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the shell card is not checked";
  EXPECT_EQ(result["step"], "done") << run.line;
  ASSERT_EQ(result["cards"].size(), 1u) << run.line;
  EXPECT_EQ(result["cards"][0]["ran"],
            "没有运行任何程序：cd 是 shell 的内建命令，不是程序，命令里的“&&”也不会分隔命令。"
            "要由 shell 运行这段命令，请写成 sh -c \"cd sub && ./run.sh\"")
      << run.line;
}

}  // namespace
}  // namespace zarvo
