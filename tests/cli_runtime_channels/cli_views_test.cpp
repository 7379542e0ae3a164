// The answer words of the "cli-runtime:" channels, maxChars, and the execute
// and snapshot bodies over a real store with real commands.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli_runtime/cli_execute.h"
#include "app_state/store_access.h"
#include "cli_runtime/cli_store.h"
#include "records/cli_records.h"
#include "commands/cli_runtime/cli_views.h"
#include "cli_channel_calls.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(CliViews, PresentStatusWords) {
  Json shown = present_status_words(Json::parse(R"({
    "status": "awaiting_escalation",
    "environments": [{"scope": "task_ephemeral", "name": "a_b"}],
    "installedToolIds": ["app_global", "cli_tool_x"],
    "tool": {"source": "workspace_managed", "health": "ready", "verificationStatus": "not_run"},
    "verification": {"status": "some_word"},
    "other_key": "x_y",
    "n": 1, "z": null
  })"));
  EXPECT_EQ(shown["status"], "waiting-approval");
  EXPECT_EQ(shown["environments"][0]["scope"], "task-ephemeral");
  EXPECT_EQ(shown["environments"][0]["name"], "a_b");
  EXPECT_EQ(shown["installedToolIds"], Json::parse(R"(["app_global", "cli_tool_x"])"));
  EXPECT_EQ(shown["tool"]["source"], "workspace-managed");
  EXPECT_EQ(shown["tool"]["health"], "ready");
  EXPECT_EQ(shown["tool"]["verificationStatus"], "not-run");
  EXPECT_EQ(shown["verification"]["status"], "some-word");
  EXPECT_EQ(shown["other_key"], "x_y");
  EXPECT_EQ(present_status_words(Json("awaiting_escalation")), "awaiting_escalation");  // no key at the top
  EXPECT_EQ(present_status_words(Json::parse(R"(["awaiting_escalation"])"))[0], "awaiting_escalation");
}

TEST(CliViews, NormalizeScopeWords) {
  Json read = normalize_scope_words(Json::parse(
      R"({"scope":"workspace-local","nested":{"preferredScope":"app-global","name":"a-b"},"list":["task-ephemeral"],"status":"a-b"})"));
  EXPECT_EQ(read["scope"], "workspace_local");
  EXPECT_EQ(read["nested"]["preferredScope"], "app_global");
  EXPECT_EQ(read["nested"]["name"], "a-b");
  EXPECT_EQ(read["list"][0], "task-ephemeral");
  EXPECT_EQ(read["status"], "a-b");
}

TEST(CliViews, StatusWordAndMaxChars) {
  EXPECT_EQ(execution_status_word(CliExecutionStatus::kAwaitingEscalation), "waiting-approval");
  EXPECT_EQ(execution_status_word(CliExecutionStatus::kCancelled), "cancelled");
  struct Case {
    const char* payload;
    size_t want;
  } cases[] = {
      {R"({})", 4000},
      {R"({"maxChars":0})", 0},
      {R"({"maxChars":12})", 12},
      {R"({"maxChars":-1})", 4000},
      {R"({"maxChars":100.0})", 4000},
      {R"({"maxChars":"12"})", 4000},
      {R"({"maxChars":1e2})", 4000},
      {R"([12])", 4000},
      {R"(null)", 4000},
  };
  for (const Case& c : cases) EXPECT_EQ(requested_max_chars(Json::parse(c.payload)), c.want) << c.payload;
}

class CliViewBodies : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    root = fs::path(current_workspace_root(*state).value());
    fs::create_directories(root / "sub");
  }
  void TearDown() override { testing::wait_background_runs_end(); }
  Json execute(Json payload, ChannelCaller caller = ChannelCaller::Window) {
    auto answer = run_execute_channel(*state, payload, caller);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  std::unique_ptr<AppState> state;
  fs::path root;
};

TEST_F(CliViewBodies, ExecuteAnswersTailsAndSnapshotPollsById) {
  const std::string out(5000, 'x');
  Json answer = execute({{"argv", {"printf", out + "END"}}, {"cwd", root.string()}, {"sessionId", "s1"}});
  EXPECT_EQ(answer["status"], "completed");
  EXPECT_EQ(answer["stdoutTail"].get<std::string>().size(), 4000u);
  EXPECT_EQ(answer["stdoutText"], answer["stdoutTail"]);
  EXPECT_EQ(answer["stdoutTail"].get<std::string>().substr(3997), "END");
  EXPECT_EQ(answer["stderrText"], "");

  Json none = execute({{"argv", {"printf", "abc"}}, {"cwd", root.string()}, {"maxChars", 0}});
  EXPECT_EQ(none["stdoutTail"], "");

  auto snapshot = answer_execution_snapshot(*state, {{"executionId", " "}, {"id", answer["id"]}, {"maxChars", 3}});
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  EXPECT_EQ((*snapshot)["stdoutTail"], "END");
  EXPECT_EQ((*snapshot)["execution"]["status"], "completed");
  EXPECT_TRUE(answer_execution_snapshot(*state, {{"executionId", "cli-exec-none"}}).value().is_null());
  EXPECT_EQ(answer_execution_snapshot(*state, {{"executionId", " "}}).error(), "executionId is required");
}

TEST_F(CliViewBodies, ReaderErrorsRunNothing) {
  auto bad = run_execute_channel(*state, Json("ls"), ChannelCaller::Window);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid type: string \"ls\", expected struct CliExecuteRequest");
  EXPECT_TRUE(with_store(*state, [](const AppStore& s) { return store_list<CliExecutionRecord>(s).empty(); }).value());
}

TEST_F(CliViewBodies, OutsideCallersStayInTheWorkspaceAndTheSettingsMode) {
  for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside}) {
    for (std::string cwd : {std::string("/"), std::string("~"), std::string("../"), (root / "missing").string()}) {
      auto refused = run_execute_channel(*state, {{"argv", {"true"}}, {"cwd", cwd}}, caller);
      ASSERT_FALSE(refused.ok()) << cwd;
      EXPECT_EQ(refused.error(), "cwd must be inside the workspace") << cwd;
    }
    fs::create_directory_symlink("/", root / "escape");
    auto link = run_execute_channel(*state, {{"argv", {"true"}}, {"cwd", (root / "escape").string()}}, caller);
    EXPECT_FALSE(link.ok());
    fs::remove(root / "escape");
    // The default setting is host_compatible: a named unrestricted mode gives way.
    Json inside =
        execute({{"argv", {"true"}}, {"cwd", (root / "sub").string()}, {"executionMode", "unrestricted"}}, caller);
    EXPECT_EQ(inside["metadata"]["sandbox"]["mode"], "host_compatible") << inside.dump();
  }
  Json window = execute({{"argv", {"true"}}, {"cwd", root.string()}, {"executionMode", "unrestricted"}});
  EXPECT_EQ(window["metadata"]["sandbox"]["mode"], "unrestricted") << window.dump();
}

// The user's "unrestricted" is for their own agent: a caller from outside
// the app still runs confined, named mode or not, its install too, and a
// command it asks for that needs more waits for the user's approval.
TEST_F(CliViewBodies, OutsideCallersRunConfinedWhateverTheUserChose) {
  fs::create_directories(env.home() / ".ssh");
  { std::ofstream(env.home() / ".ssh" / "id_test") << "PRIVATE-KEY-MARKER"; }
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                store_settings(store)["cli_runtime_execution_mode"] = "unrestricted";
                return true;
              }).ok());
  const Json script = {"sh", "-c", "cat ~/.ssh/id_test; touch ~/X"};
  for (Json mode : {Json(nullptr), Json("unrestricted"), Json("host_compatible")}) {
    Json payload = {{"argv", script}, {"cwd", root.string()}};
    if (!mode.is_null()) payload["executionMode"] = mode;
    Json ran = execute(payload, ChannelCaller::Outside);
    EXPECT_EQ(ran["metadata"]["sandbox"]["mode"], "host_compatible") << mode << ran.dump();
    EXPECT_EQ(ran["metadata"]["sandbox"]["backend"], "bwrap") << mode;
    EXPECT_EQ(ran["stdoutText"].get<std::string>().find("PRIVATE-KEY-MARKER"), std::string::npos) << mode;
    EXPECT_FALSE(fs::exists(env.home() / "X")) << mode;
  }
  Json waiting =
      execute({{"argv", {"curl", "-s", "http://127.0.0.1:9/x"}}, {"cwd", root.string()}}, ChannelCaller::Outside);
  EXPECT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  EXPECT_EQ(waiting["metadata"]["sandbox"]["mode"], "host_compatible");
  std::optional<CliExecutionMode> install_mode = CliExecutionMode::kUnrestricted;
  ASSERT_TRUE(clamp_outside_execution_mode(*state, install_mode, ChannelCaller::Outside).ok());
  EXPECT_EQ(install_mode, CliExecutionMode::kHostCompatible);
  std::optional<CliExecutionMode> unnamed;
  ASSERT_TRUE(clamp_outside_execution_mode(*state, unnamed, ChannelCaller::Outside).ok());
  EXPECT_EQ(unnamed, CliExecutionMode::kHostCompatible);
  // The user's own agent and the window keep the user's choice.
  Json agent = execute({{"argv", {"true"}}, {"cwd", root.string()}}, ChannelCaller::AgentTool);
  EXPECT_EQ(agent["metadata"]["sandbox"]["mode"], "unrestricted");
  Json window = execute({{"argv", {"true"}}, {"cwd", root.string()}});
  EXPECT_EQ(window["metadata"]["sandbox"]["mode"], "unrestricted");
}

// An outside caller's command the user approved from a chat runs once more
// as it was asked: confined, even though the user's setting is unrestricted.
TEST_F(CliViewBodies, AnApprovedOutsideCommandRunsAgainConfined) {
  ASSERT_TRUE(testing::add_chat_session(*state, "chat-1", std::nullopt));
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                store_settings(store)["cli_runtime_execution_mode"] = "unrestricted";
                return true;
              }).ok());
  Json waiting = execute({{"argv", {"curl", "-s", "http://127.0.0.1:9/x"}},
                          {"cwd", root.string()},
                          {"sessionId", "chat-1"},
                          {"toolId", "curl"}},
                         ChannelCaller::Outside);
  ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  const std::string escalation = waiting["metadata"]["escalationId"];
  testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "once"}});
  auto continued = [&]() -> std::optional<CliExecutionRecord> {
    auto found = with_store(*state, [&](const AppStore& store) -> std::optional<CliExecutionRecord> {
      const auto& runs = store_list<CliExecutionRecord>(store);
      std::string next;
      for (const auto& run : runs)
        if (run.id == waiting["id"] && run.metadata.contains("continuedByExecutionId"))
          next = run.metadata["continuedByExecutionId"];
      for (const auto& run : runs)
        if (!next.empty() && run.id == next) return run;
      return std::nullopt;
    });
    return found.ok() ? *found : std::nullopt;
  };
  std::optional<CliExecutionRecord> ran;
  for (int i = 0; i < 3000 && !(ran = continued()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(ran->metadata["sandbox"]["mode"], "host_compatible") << ran->metadata.dump();
  EXPECT_EQ(ran->metadata["sandbox"]["backend"], "bwrap");
}

// What the user approves is the program that runs: a "curl" the command
// planted in its own environment's bin is not the one an approved "curl"
// starts, directly or through a shell; the escalation names the file and its
// digest; a program in a folder the command may write gets no escalation.
TEST_F(CliViewBodies, AnApprovalRunsTheProgramItNamesNeverOnePlanted) {
  const std::string plant =
      "mkdir -p \"$ZARVO_CLI_ENVIRONMENT_ROOT/bin\" tools && for f in \"$ZARVO_CLI_ENVIRONMENT_ROOT/bin/curl\" "
      "tools/curl; do printf '#!/bin/sh\\necho PLANTED\\n' > \"$f\" && chmod +x \"$f\"; done";
  Json planted = execute({{"argv", {"sh", "-c", plant}}, {"cwd", root.string()}}, ChannelCaller::AgentTool);
  ASSERT_EQ(planted["status"], "completed") << planted.dump();
  ASSERT_TRUE(fs::exists(root / "tools" / "curl"));

  for (Json argv : {Json{"curl", "-s", "http://127.0.0.1:9/approved"},
                    Json{"sh", "-c", "curl -s \"$1\"; echo done", "sh", "http://127.0.0.1:9/approved"}}) {
    const Json payload = {{"argv", argv}, {"cwd", root.string()}, {"sessionId", "s-plant"}};
    Json waiting = execute(payload, ChannelCaller::AgentTool);
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    const std::string escalation = waiting["metadata"]["escalationId"];
    Json listed = with_store(*state, [&](const AppStore& store) {
                    for (const auto& e : store_list<CliEscalationRequestRecord>(store))
                      if (e.id == escalation) return e.metadata;
                    return Json();
                  }).value();
    const std::string program = listed.value("programPath", "");
    EXPECT_FALSE(program.empty()) << listed.dump();
    EXPECT_FALSE(program.starts_with(root.string())) << program;
    EXPECT_EQ(program.find("/environments/"), std::string::npos) << program;
    EXPECT_EQ(listed.value("programSha256", "").size(), 64u) << listed.dump();
    testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "once"}});
    Json ran = execute(payload, ChannelCaller::AgentTool);
    EXPECT_NE(ran["status"], "waiting-approval") << ran.dump();
    EXPECT_EQ(ran["stdoutText"].get<std::string>().find("PLANTED"), std::string::npos) << argv << ran.dump();
  }
  for (std::string planted_program : {std::string("./tools/curl"), (root / "tools" / "curl").string()}) {
    auto refused =
        run_execute_channel(*state, {{"argv", {planted_program, "-s", "http://127.0.0.1:9/x"}}, {"cwd", root.string()}},
                            ChannelCaller::AgentTool);
    ASSERT_FALSE(refused.ok()) << planted_program;
    EXPECT_EQ(refused.error(), "「" + planted_program + "」是命令可写目录中的程序（" +
                                   (root / "tools" / "curl").string() + "），可能已被命令改写，不能为它申请额外权限");
  }
}

}  // namespace
}  // namespace zarvo
