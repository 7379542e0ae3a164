// The shell tool against a CLI runtime given to the test: argument checks
// and clamps, the request it builds, the five answer forms, polling, and
// the application's own runtime, which holds a write outside the space for approval.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_runtime/cli_store.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/shell/shell_tool.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class ShellTool : public ::testing::Test {
 protected:
  ShellTool() {
    runtime.resolve_path = [this](const std::string& text) -> Result<fs::path> {
      resolved.push_back(text);
      if (text.find_first_not_of(' ') == std::string::npos) return make_error("path is required");
      if (text == "/outside") return make_error("path is outside currentSpaceRoot");
      return text == "." ? fs::path("/space") : fs::path("/space") / text;
    };
    runtime.execute = [this](const CliExecuteRequest& request) -> Result<CliExecutionRecord> {
      requests.push_back(request);
      if (!execute_answer) return make_error("cannot start");
      return *execute_answer;
    };
    runtime.load_snapshot = [this](const std::string& id, size_t limit) -> Result<std::optional<CliExecutionSnapshot>> {
      polls.emplace_back(id, limit);
      auto it = snapshots.find(id);
      if (it == snapshots.end()) return std::optional<CliExecutionSnapshot>{};
      return std::optional<CliExecutionSnapshot>{it->second};
    };
  }

  Result<Json> call(const Json& arguments) {
    return run_shell_command_with(runtime, arguments, std::string("session-1"), std::string("call-9"));
  }
  std::string error_of(const Json& arguments) {
    auto r = call(arguments);
    return r.ok() ? "ok: " + r->dump() : r.error();
  }

  static CliExecutionRecord record(const std::string& id, CliExecutionStatus status) {
    CliExecutionRecord r;
    r.id = id;
    r.status = status;
    return r;
  }
  static CliVerificationRecord verification(CliVerificationStatus status, const std::string& summary) {
    CliVerificationRecord v;
    v.status = status;
    v.summary = summary;
    return v;
  }

  ShellRuntime runtime;
  std::optional<CliExecutionRecord> execute_answer;
  std::map<std::string, CliExecutionSnapshot> snapshots;
  std::vector<std::string> resolved;
  std::vector<CliExecuteRequest> requests;
  std::vector<std::pair<std::string, size_t>> polls;
};

TEST_F(ShellTool, MaxCharsIsClampedOrDefaulted) {
  const struct {
    Json value;
    size_t limit;
  } cases[] = {
      {0, 200}, {199, 200}, {1000, 1000}, {100000, 40000}, {-5, 8000}, {1.5, 8000}, {"500", 8000}, {nullptr, 8000},
  };
  for (const auto& c : cases) {
    polls.clear();
    (void)call({{"executionId", "e1"}, {"maxChars", c.value}});
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].second, c.limit) << c.value.dump();
  }
  polls.clear();
  (void)call({{"executionId", "e1"}});
  EXPECT_EQ(polls.at(0).second, 8000u);
}

TEST_F(ShellTool, RefusalsComeBeforeTheRuntimeIsAsked) {
  const struct {
    Json arguments;
    std::string error;
  } cases[] = {
      {Json::object(), "command is required"},
      {Json::array({"ls"}), "command is required"},
      {{{"command", "   "}}, "command is required"},
      {{{"command", 5}}, "command is required"},
      {{{"command", "# just a note"}}, "command is empty"},
      {{{"command", "echo \"open"}}, "missing closing quote"},
      {{{"command", "ls"}, {"cwd", ""}}, "path is required"},
      {{{"command", "ls"}, {"cwd", "/outside"}}, "path is outside currentSpaceRoot"},
      {{{"executionId", " missing "}}, "execution not found: missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.arguments), c.error) << c.arguments.dump();
  EXPECT_TRUE(requests.empty());
}

TEST_F(ShellTool, TheRequestCarriesTheWordsFolderAndIds) {
  execute_answer = record("x1", CliExecutionStatus::kRunning);
  ASSERT_TRUE(call({{"command", "  ls -la | wc  "}, {"cwd", 7}, {"usePty", true}, {"escalationId", "e"}}).ok());
  ASSERT_EQ(requests.size(), 1u);
  const CliExecuteRequest& r = requests[0];
  EXPECT_EQ(r.argv, (std::vector<std::string>{"ls", "-la", "|", "wc"}));
  EXPECT_EQ(r.cwd, "/space");  // a "cwd" that is not a string is ignored
  EXPECT_EQ(r.session_id, "session-1");
  EXPECT_EQ(r.tool_id, "call-9");
  EXPECT_TRUE(r.use_pty);
  EXPECT_FALSE(r.execution_mode);
  EXPECT_FALSE(r.task_id || r.runtime_id || r.environment_id);
  EXPECT_TRUE(r.env.empty() && r.verification_rules.empty());

  requests.clear();
  resolved.clear();
  ASSERT_TRUE(call({{"command", "make"}, {"cwd", "build"}, {"usePty", "yes"}}).ok());
  EXPECT_EQ(requests.at(0).cwd, "/space/build");
  EXPECT_FALSE(requests.at(0).use_pty);
  // "." is resolved even when "cwd" is given, so its refusal still counts.
  EXPECT_EQ(resolved, (std::vector<std::string>{"build", "."}));
}

TEST_F(ShellTool, AnswersWhileWaitingForApprovalOrRunningInTheBackground) {
  auto waiting = record("x1", CliExecutionStatus::kAwaitingEscalation);
  waiting.metadata = {{"escalationId", "esc-3"}, {"escalationStatus", "pending"}};
  execute_answer = waiting;
  EXPECT_EQ(*call({{"command", "rm -rf build"}}),
            (Json{{"ok", true},
                  {"status", "awaiting_escalation"},
                  {"executionId", "x1"},
                  {"command", "rm -rf build"},
                  {"cwd", "/space"},
                  {"escalationId", "esc-3"},
                  {"message",
                   "This command requires the user's approval. Ask the user to approve it in the app, then run the "
                   "same command again, or call cli_runtime.escalation.deny to withdraw it."}}));
  execute_answer->metadata = Json::object();
  EXPECT_TRUE((*call({{"command", "rm x"}}))["escalationId"].is_null());

  execute_answer = record("x2", CliExecutionStatus::kRunning);
  EXPECT_EQ(*call({{"command", "sleep 5"}, {"usePty", true}}),
            (Json{{"ok", true},
                  {"status", "running"},
                  {"executionId", "x2"},
                  {"command", "sleep 5"},
                  {"cwd", "/space"},
                  {"message",
                   "Command is running in the background. Use shell(executionId=<id>) to poll for results."}}));
}

TEST_F(ShellTool, AFinishedRunAnswersFromItsSnapshot) {
  auto done = record("x3", CliExecutionStatus::kFailed);
  done.exit_code = 2;
  execute_answer = done;
  CliExecutionSnapshot snap;
  snap.execution = done;
  snap.stdout_text = "out";
  snap.stderr_text = "err";
  snap.verifications = {verification(CliVerificationStatus::kPassed, "exit code"),
                        verification(CliVerificationStatus::kSkipped, "file")};
  snapshots["x3"] = snap;
  EXPECT_EQ(*call({{"command", "false"}, {"maxChars", 300}}),
            (Json{{"ok", true},
                  {"status", "failed"},
                  {"exitCode", 2},
                  {"executionId", "x3"},
                  {"command", "false"},
                  {"cwd", "/space"},
                  {"stdout", "out"},
                  {"stderr", "err"},
                  {"verifications", Json::array({Json{{"status", "passed"}, {"summary", "exit code"}},
                                                 Json{{"status", "skipped"}, {"summary", "file"}}})}}));
  EXPECT_EQ(polls.back(), (std::pair<std::string, size_t>{"x3", 300}));

  // Without a snapshot the returned record answers, with empty outputs.
  execute_answer = record("x4", CliExecutionStatus::kCompleted);
  EXPECT_EQ(*call({{"command", "true"}}), (Json{{"ok", true},
                                                {"status", "completed"},
                                                {"exitCode", nullptr},
                                                {"executionId", "x4"},
                                                {"command", "true"},
                                                {"cwd", "/space"},
                                                {"stdout", ""},
                                                {"stderr", ""},
                                                {"verifications", Json::array()}}));

  execute_answer.reset();
  EXPECT_EQ(error_of({{"command", "true"}}), "cannot start");
}

// A failed run its sandbox gave no network says so, with how to ask for
// it, where the network may be why it failed: its output shows a refused or
// unresolved connection, or the command names an address. A run that had
// the network, ran unconfined, did not fail, or failed for a reason of its
// own says nothing of it.
TEST_F(ShellTool, AFailedRunWithoutTheNetworkSaysSo) {
  struct Case {
    CliExecutionStatus status;
    std::optional<int> exit_code;
    const char* backend;
    bool network;
    std::vector<std::string> command;
    const char* stderr_text;
    bool told;
  };
  const std::vector<std::string> curl = {"curl", "-sS", "example.test"};
  const char* refused = "curl: (7) Failed to connect to example.test port 80: Connection refused";
  const std::vector<Case> cases = {
      {CliExecutionStatus::kFailed, 7, "bwrap", false, curl, refused, true},
      {CliExecutionStatus::kCompleted, 1, "bwrap", false, curl, refused, true},
      {CliExecutionStatus::kCompleted, 0, "bwrap", false, curl, refused, false},
      {CliExecutionStatus::kFailed, 7, "bwrap", true, curl, refused, false},
      {CliExecutionStatus::kFailed, 7, "none", false, curl, refused, false},
      // Failures of their own.
      {CliExecutionStatus::kFailed,
       2,
       "bwrap",
       false,
       {"ls", "nosuchfile"},
       "ls: cannot access 'nosuchfile': No such file or directory",
       false},
      {CliExecutionStatus::kFailed,
       2,
       "bwrap",
       false,
       {"sh", "-c", "LANG=C sort x"},
       "sort: cannot read: x: No such file or directory",
       false},
      {CliExecutionStatus::kFailed, 1, "bwrap", false, {"sh", "-c", "ls | wc -l; exit 1"}, "", false},
      // An address named, whatever the output.
      {CliExecutionStatus::kFailed, 1, "bwrap", false, {"python3", "-c", "print(open('http://a.test/x'))"}, "", true},
      {CliExecutionStatus::kFailed, 1, "bwrap", false, {"nc", "10.0.0.2", "80"}, "", true},
      // A failed connection shown, with no address in the words.
      {CliExecutionStatus::kFailed,
       1,
       "bwrap",
       false,
       {"python3", "fetch.py"},
       "urllib.error.URLError: <urlopen error [Errno 111] Connection refused>",
       true},
      {CliExecutionStatus::kFailed,
       128,
       "bwrap",
       false,
       {"git", "fetch"},
       "fatal: unable to access 'origin': Could not resolve host: example.test",
       true},
      {CliExecutionStatus::kFailed,
       1,
       "bwrap",
       false,
       {"npm", "view", "x"},
       "npm ERR! getaddrinfo EAI_AGAIN registry.npmjs.org",
       true},
  };
  for (const Case& c : cases) {
    auto ran = record("n1", c.status);
    ran.exit_code = c.exit_code;
    ran.command = c.command;
    ran.metadata = Json{{"sandbox", {{"backend", c.backend}, {"allowNetwork", c.network}}}};
    execute_answer = ran;
    snapshots["n1"].execution = ran;
    snapshots["n1"].stderr_text = c.stderr_text;
    const Json answer = *call({{"command", "true"}});
    SCOPED_TRACE(answer.dump());
    EXPECT_EQ(answer.contains("withoutNetwork"), c.told);
    if (c.told) {
      EXPECT_NE(answer["withoutNetwork"].get<std::string>().find("批准网络访问"), std::string::npos);
    }
  }
}

// A failed confined run whose output shows a setting of the person's home
// missing (an unknown host key, no identity, no account) says in one
// sentence that it ran in a home of its own without the person's settings.
// A run that did not fail, ran unconfined, or failed for a reason of its own
// says nothing of it.
TEST_F(ShellTool, AFailedRunMissingTheHomesSettingsSaysItsHomeIsItsOwn) {
  struct Case {
    CliExecutionStatus status;
    std::optional<int> exit_code;
    const char* backend;
    const char* stderr_text;
    bool told;
  };
  const char* host_key = "Host key verification failed.\nfatal: Could not read from remote repository.";
  const std::vector<Case> cases = {
      {CliExecutionStatus::kFailed, 128, "bwrap", host_key, true},
      {CliExecutionStatus::kCompleted, 128, "bwrap", host_key, true},
      {CliExecutionStatus::kCompleted, 0, "bwrap", host_key, false},
      {CliExecutionStatus::kFailed, 128, "none", host_key, false},
      {CliExecutionStatus::kFailed, 255, "bwrap",
       "No ED25519 host key is known for example.test and you have requested strict checking.", true},
      {CliExecutionStatus::kFailed, 255, "bwrap", "git@example.test: Permission denied (publickey).", true},
      {CliExecutionStatus::kFailed, 128, "bwrap",
       "Author identity unknown\n\n*** Please tell me who you are.\nfatal: unable to auto-detect email address", true},
      {CliExecutionStatus::kFailed, 128, "bwrap",
       "fatal: could not read Username for 'https://example.test': terminal prompts disabled", true},
      {CliExecutionStatus::kFailed, 1, "bwrap", "npm ERR! code ENEEDAUTH", true},
      // Failures of their own.
      {CliExecutionStatus::kFailed, 2, "bwrap", "ls: cannot access 'nosuchfile': No such file or directory", false},
      {CliExecutionStatus::kFailed, 1, "bwrap", "", false},
  };
  for (const Case& c : cases) {
    auto ran = record("h1", c.status);
    ran.exit_code = c.exit_code;
    ran.command = {"git", "push"};
    ran.metadata = Json{{"sandbox", {{"backend", c.backend}, {"allowNetwork", true}}}};
    execute_answer = ran;
    snapshots["h1"].execution = ran;
    snapshots["h1"].stderr_text = c.stderr_text;
    const Json answer = *call({{"command", "git push"}});
    SCOPED_TRACE(answer.dump());
    EXPECT_EQ(answer.contains("withoutHome"), c.told);
    if (c.told) {
      const std::string note = answer["withoutHome"].get<std::string>();
      EXPECT_NE(note.find("自己的主目录"), std::string::npos);
      EXPECT_NE(note.find("没有你的设置"), std::string::npos);
      // One sentence.
      EXPECT_EQ(note.find("。"), note.size() - std::string("。").size());
    }
  }
}

TEST_F(ShellTool, PollsAnswerRunningOrEnded) {
  snapshots["run"].execution = record("run", CliExecutionStatus::kRunning);
  auto cancelled = record("gone", CliExecutionStatus::kCancelled);
  snapshots["gone"].execution = cancelled;
  EXPECT_EQ(*call({{"executionId", "  run "}, {"command", 5}}),
            (Json{{"ok", true},
                  {"status", "running"},
                  {"executionId", "run"},
                  {"message", "Command is still running. Poll again with shell(executionId=<id>)."}}));
  EXPECT_EQ(*call({{"executionId", "gone"}}), (Json{{"ok", true},
                                                    {"status", "cancelled"},
                                                    {"exitCode", nullptr},
                                                    {"executionId", "gone"},
                                                    {"stdout", ""},
                                                    {"stderr", ""},
                                                    {"verifications", Json::array()}}));
  // A blank id runs the command instead.
  execute_answer = record("x5", CliExecutionStatus::kRunning);
  EXPECT_EQ((*call({{"executionId", "  "}, {"command", "ls"}}))["executionId"], "x5");
  EXPECT_TRUE(requests.size() == 1u);
}

TEST(ShellToolInApp, AWriteOutsideTheSpaceWaitsForApproval) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto answer = [&](const Json& arguments) {
    auto r = run_shell_command(arguments, *state, std::nullopt, std::nullopt, false);
    return r.ok() ? "ok: " + r->dump() : r.error();
  };
  const fs::path marker = env.root() / "marker";
  auto waiting =
      run_shell_command({{"command", "touch " + marker.string()}}, *state, std::nullopt, std::nullopt, false);
  ASSERT_TRUE(waiting.ok()) << waiting.error();
  EXPECT_EQ((*waiting)["status"], "awaiting_escalation");
  EXPECT_TRUE((*waiting)["escalationId"].is_string());
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(answer({{"command", "echo 'open"}}), "missing closing quote");
  EXPECT_EQ(answer({{"command", "#"}}), "command is empty");
  EXPECT_EQ(answer({{"command", "ls"}, {"cwd", "/etc"}}), "path is outside currentSpaceRoot");
  EXPECT_EQ(answer({{"executionId", "nope"}}), "execution not found: nope");
}

// Real runs in the sandbox without the network: a command that failed for
// a reason of its own is told its own reason alone; a download refused its
// connection is told that the app kept it offline.
TEST(ShellToolInApp, TheNoNetworkNoteStandsOnlyWhereTheNetworkFailed) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path root = current_workspace_root(*state).value();
  // Where nothing listens: 127.0.0.1 port 9 outside the sandbox, and inside
  // it a loopback of its own.
  testing::write_file(root / "fetch.py",
                      "import urllib.request as u\nprint(u.urlopen('http://127.0.0.1:9/x', timeout=5).read())\n");
  testing::write_file(root / "x", "b\na\n");
  struct Case {
    const char* command;
    bool told;
  };
  const Case cases[] = {
      {"ls nosuchfile", false},
      {"sh -c 'ls | wc -l; exit 3'", false},
      {"sort nosuchfile", false},
      {"python3 fetch.py", true},
  };
  for (const Case& c : cases) {
    auto answer = run_shell_command({{"command", c.command}}, *state, std::string("s-offline"), std::nullopt, false);
    ASSERT_TRUE(answer.ok()) << c.command << ": " << answer.error();
    SCOPED_TRACE(answer->dump());
    EXPECT_EQ((*answer)["status"], "failed") << c.command;
    EXPECT_EQ(answer->contains("withoutNetwork"), c.told) << c.command;
  }
}

}  // namespace
}  // namespace zarvo
