// A commit the model makes in the workspace, in the real window under Xvfb,
// carries the person's name and e-mail from their own ~/.gitconfig: one
// with no card (a confined run) and one the person approves on its card
// (a run in a home of its own). Without a name in the person's files the
// commit fails, and its card says in one sentence that the command ran in a
// home of its own without the person's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/counting_listener.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/program_output.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The default space's folder, a repository with one tracked file.
fs::path workspace_repository(const testing::TempEnv& env) {
  const fs::path root = env.home() / ".zarvo" / "spaces" / "default";
  testing::write_file(root / "x", "start\n");
  const std::string git = "-C '" + root.string() + "' -c user.name=seed -c user.email=seed@example.test ";
  EXPECT_EQ(testing::run_program_output("/usr/bin/git", git + "init -q").exit_code, 0);
  EXPECT_EQ(testing::run_program_output("/usr/bin/git", git + "add x").exit_code, 0);
  EXPECT_EQ(testing::run_program_output("/usr/bin/git", git + "commit -qm start").exit_code, 0);
  return root;
}

// The newest commit's author, committer and subject.
std::string last_commit(const fs::path& root) {
  return testing::run_program_output("/usr/bin/git",
                                     "-C '" + root.string() + "' log -1 --format='%an <%ae>|%cn <%ce>|%s'")
      .out;
}

// The "cli-chat" check of a chat whose scripted model runs `command`
// through the shell tool (approving its card where one shows).
testing::WindowRun run_in_chat(const testing::TempEnv& env, const std::string& command, const std::string& preamble) {
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  testing::FakeProvider provider;
  provider.script({testing::openai_tool_call_reply("call_commit", "shell", Json{{"command", command}}.dump()),
                   testing::openai_text_reply("已提交"),
                   testing::FakeReply::json(testing::openai_json_answer(Json{{"title", "提交"}}.dump()))});
  testing::write_official_chat_store(env, provider);
  // A second run in the same home waits for a display of its own.
  std::error_code ec;
  fs::remove(testing::window_display_file(env, "--self-test=cli-chat"), ec);
  return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=cli-chat", 60, 0, preamble);
}

TEST(RunIdentityWindow, ACommitWithNoCardAndOneApprovedCarryThePersonsName) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const testing::CountingListener listener;
  testing::write_file(env.home() / ".gitconfig",
                      "[user]\n\tname = 测试者\n\temail = tester@example.test\n[alias]\n\tci = commit\n");
  const fs::path root = workspace_repository(env);
  const std::string person = "测试者 <tester@example.test>";
  struct Case {
    const char* name;
    std::string command;
    bool card;
    const char* subject;
    const char* photo;
  };
  const Case cases[] = {
      {"no card", "sh -c \"echo more >> x && git commit -qam 改动x\"", false, "改动x", "cli-shell-commit-confined"},
      {"approved", "sh -c \"echo again >> x && git commit -qam 再改x && curl -s -m 5 " + listener.url() + "\"", true,
       "再改x", "cli-shell-commit-approved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WindowRun run = run_in_chat(env, c.command, std::string("const shellPhoto = \"") + c.photo + "\";");
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    Json result = run.result;
    ASSERT_TRUE(result.is_object()) << run.output << run.errors;
    const std::string& line = run.line;
    if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
    EXPECT_EQ(result["cardShown"], c.card) << line;
    EXPECT_EQ(result["ranAfterApproval"], true) << line;
    EXPECT_EQ(result["shellStatus"], "完成") << line;
    EXPECT_EQ(last_commit(root), person + "|" + person + "|" + c.subject + "\n") << line;
  }
  EXPECT_EQ(listener.hits(), 1);
}

TEST(RunIdentityWindow, ACommitWithoutThePersonsNameSaysItsHomeIsItsOwn) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path root = workspace_repository(env);
  testing::WindowRun run = run_in_chat(env, "sh -c \"echo more >> x && git commit -qam 改动x\"",
                                       "const shellPhoto = \"cli-shell-own-home\";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat's card is not checked";
  EXPECT_EQ(result["cardShown"], false) << line;
  EXPECT_EQ(result["shellStatus"], "失败") << line;
  ASSERT_TRUE(result["shellOffline"].is_string()) << line;
  const std::string note = result["shellOffline"].get<std::string>();
  EXPECT_NE(note.find("自己的主目录"), std::string::npos) << line;
  EXPECT_NE(note.find("没有你的设置"), std::string::npos) << line;
  EXPECT_NE(last_commit(root).find("|start\n"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
