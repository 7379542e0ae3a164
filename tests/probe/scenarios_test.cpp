// Every scenario body's outcome over a full and an empty source layout, and
// the MCP fixture's failures.
#include <gtest/gtest.h>

#include "bin/zarvo_runtime_probe/scenario_bodies.h"
#include "probe/probe_tree.h"

namespace probe {
namespace {

std::vector<std::string> kinds(const ScenarioOutcome& o) {
  std::vector<std::string> out;
  for (const ProbeEvent& e : o.events) out.push_back(e.event_type);
  return out;
}

std::vector<std::string> failed(const ScenarioOutcome& o) {
  std::vector<std::string> out;
  for (const ProbeAssertion& a : o.assertions)
    if (a.status != "passed") out.push_back(a.name);
  return out;
}

RunScenarioOptions named(const std::string& scenario) {
  RunScenarioOptions options;
  options.scenario = scenario;
  return options;
}

class Scenarios : public ::testing::Test {
 protected:
  void SetUp() override { testing::make_source_layout(full.path()); }
  testing::TempFolder full, empty;
};

TEST_F(Scenarios, SmokeChecksTheEightSurfacesAndAlwaysSaysPassedInItsEvent) {
  RunScenarioOptions options = named("smoke");
  ScenarioOutcome ok = run_smoke_scenario(testing::roots_in(full.path(), full.path() / "out"), options, "session_x");
  ASSERT_EQ(ok.assertions.size(), 8u);
  EXPECT_EQ(ok.assertions[0].name, "source_exists:src/main.cpp");
  EXPECT_TRUE(failed(ok).empty());
  fs::remove(full.path() / std::string(module_path("src/commands/torvane_runtime")));
  ScenarioOutcome missing =
      run_smoke_scenario(testing::roots_in(full.path(), full.path() / "out"), options, "session_x");
  EXPECT_EQ(failed(missing).size(), 1u);
  EXPECT_EQ(missing.events[2].detail, (Json{{"status", "passed"}}));
  EXPECT_EQ(missing.events[1].detail, (Json{{"provider", "mock"}, {"repoRoot", full.path().string()}}));
  EXPECT_EQ(missing.final_message, ok.final_message);
}

TEST_F(Scenarios, TheAlwaysPassedAssertionsOfAMockTurnStayPassedOverAnEmptyTree) {
  ScenarioOutcome o = run_agent_basic_turn_scenario(empty.path(), "session_y");
  EXPECT_EQ(kinds(o), (std::vector<std::string>{"turn/started", "item/user_message", "item/assistant_message",
                                                "turn/completed"}));
  EXPECT_EQ(failed(o), std::vector<std::string>{"interactive_loop_source_exists"});
}

TEST_F(Scenarios, TeamAndSkillScenariosDifferOnlyWhereTheirNamesSay) {
  struct Case {
    const char* name;
    size_t events;
  };
  for (Case c : {Case{"team-single-task", 3}, Case{"team-member-report", 4}, Case{"team-completion-summary", 5}}) {
    ScenarioOutcome o = run_team_scenario(full.path(), "session_t", named(c.name));
    EXPECT_EQ(o.events.size(), c.events) << c.name;
    EXPECT_TRUE(failed(o).empty());
    EXPECT_EQ(o.assertions[2].detail, c.name);
    EXPECT_EQ(o.final_message, std::string("Team runtime probe `") + c.name + "` completed.");
    EXPECT_EQ(failed(run_team_scenario(empty.path(), "s", named(c.name))).size(), 2u);
  }
  ScenarioOutcome activation = run_skills_scenario(full.path(), named("skill-activation"));
  EXPECT_EQ(activation.events[1].detail, (Json{{"selected", {"writing-style"}}}));
  EXPECT_EQ(activation.assertions[2].detail, "selected=[\"writing-style\"]");
  RunScenarioOptions quiet = named("skill-no-false-positive");
  quiet.skill = "a\"b";
  ScenarioOutcome none = run_skills_scenario(empty.path(), quiet);
  EXPECT_EQ(none.assertions[2].detail, "selected=[]");
  EXPECT_EQ(failed(none), (std::vector<std::string>{"skill_catalog_exists", "skill_activation_exists"}));
  RunScenarioOptions quoted = named("skill-activation");
  quoted.skill = "a\"b";
  EXPECT_EQ(run_skills_scenario(full.path(), quoted).assertions[2].detail, "selected=[\"a\\\"b\"]");
}

TEST_F(Scenarios, CliScenariosJudgeARealChild) {
  Result<ScenarioOutcome> verify = run_cli_runtime_scenario(full.path(), named("cli-runtime-verify"));
  ASSERT_TRUE(verify) << verify.error();
  EXPECT_EQ(verify->events[1].detail, (Json{{"status", 7}, {"stderr", "verify-failed"}, {"stdout", ""}}));
  EXPECT_EQ(verify->assertions[2].detail, "exit status 7");
  EXPECT_TRUE(failed(*verify).empty());
  Result<ScenarioOutcome> execute = run_cli_runtime_scenario(full.path(), named("cli-runtime-execute"));
  ASSERT_TRUE(execute) << execute.error();
  EXPECT_EQ(execute->events[1].detail.at("stdout"), R"({"ok":true,"source":"zarvo_runtime_probe"})");
  EXPECT_EQ(execute->assertions[2].detail, "exit status 0");
  EXPECT_TRUE(failed(*execute).empty());
  EXPECT_TRUE(execute->prompt_review_notes.empty());
}

TEST_F(Scenarios, ChildrenAreBoundedInTimeAndOutputAndNamedWhenTheyCannotStart) {
  ChildLimits quick;
  quick.time_limit = std::chrono::milliseconds(300);
  // A child left behind holds the output open for an hour: the call ends
  // only because the time limit ends the whole group.
  Result<ProbeCommandOutput> slow = run_probe_command("/bin/sh", {"-c", "sleep 3600 & sleep 3600"}, quick);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "failed to run /bin/sh: timed out after 300ms");
  ChildLimits small;
  small.output_cap = 1000;
  Result<ChildOutput> big = run_child("/bin/sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' x"}, small);
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->out.size(), 1000u);
  EXPECT_EQ(big->exit_code, 0);
  Result<ProbeCommandOutput> absent = run_probe_command((empty.path() / "no-such-program").string(), {});
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(),
            "failed to run " + (empty.path() / "no-such-program").string() + ": No such file or directory");
  Result<ProbeCommandOutput> lossy = run_probe_command("/bin/sh", {"-c", "printf ' \\377ok\\n'"});
  ASSERT_TRUE(lossy);
  EXPECT_EQ(lossy->stdout_text, "\xEF\xBF\xBDok");
}

TEST_F(Scenarios, WanderAndToolContractPlayTheirScripts) {
  ScenarioOutcome wander = run_wander_scenario(empty.path(), "session_w");
  EXPECT_EQ(wander.events.size(), 9u);
  EXPECT_EQ(wander.tool_calls.size(), 2u);
  EXPECT_EQ(failed(wander),
            (std::vector<std::string>{"wander_command_exists", "skills_catalog_exists", "retrieval_surface_exists"}));
  RunScenarioOptions tool = named("tool-call-contract");
  tool.tool = "Write";
  ScenarioOutcome contract = run_tool_contract_scenario(full.path(), tool);
  for (const ProbeEvent& e : contract.events) EXPECT_EQ(e.detail.at("tool"), "Write");
  EXPECT_EQ(contract.tool_calls[0].name, "Write");
  EXPECT_EQ(contract.final_message, "Tool contract probe passed for `Write`.");
  EXPECT_TRUE(failed(contract).empty());
  EXPECT_EQ(run_tool_contract_scenario(full.path(), named("tool-call-contract")).tool_calls[0].name, "app_cli");
}

TEST_F(Scenarios, CreationWritesTheFolderProjectAndAnswersWithASummaryOnly) {
  fs::path run = full.path() / "run";
  Result<ScenarioOutcome> made = run_wander_to_creation_scenario(full.path(), run, "session_torvane_save_summary_1");
  ASSERT_TRUE(made) << made.error();
  fs::path package = run / "workspace/manuscripts/article/probe-paper-book";
  std::string content = testing::read_text(package / "content.md");
  EXPECT_EQ(content.size(), 121u);
  EXPECT_EQ(testing::read_text(package / "manifest.json"),
            "{\n  \"createdBy\": \"zarvo_runtime_probe\",\n  \"kind\": \"manuscriptPackage\",\n  \"packageKind\": "
            "\"article\",\n  \"title\": \"把数字变成纸张\"\n}");
  EXPECT_EQ(made->events.size(), 8u);
  EXPECT_EQ(made->artifacts.size(), 2u);
  EXPECT_EQ(made->assertions.size(), 9u);
  EXPECT_TRUE(failed(*made).empty());
  EXPECT_NE(made->final_message.find(package.string()), std::string::npos);
  EXPECT_EQ(made->final_message.find("这是一份"), std::string::npos);
  Result<ScenarioOutcome> again = run_wander_to_creation_scenario(empty.path(), run, "session_smoke_1");
  ASSERT_TRUE(again) << "an existing package is replaced";
  EXPECT_EQ(failed(*again),
            (std::vector<std::string>{"wander_command_exists", "torvane_runtime_exists", "new_session_created"}));
  testing::write_text(full.path() / "blocked" / "workspace", "a file in the way");
  Result<ScenarioOutcome> blocked =
      run_wander_to_creation_scenario(full.path(), full.path() / "blocked", "session_wander_1");
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(fs::exists(full.path() / "blocked" / "workspace" / "manuscripts"));
}

TEST_F(Scenarios, McpScenariosNameTheFixtureAndParseItsAnswer) {
  EXPECT_EQ(normalize_mcp_name("Probe Server"), "probe_server");
  EXPECT_EQ(normalize_mcp_name("echo.value"), "echo_value");
  EXPECT_EQ(normalize_mcp_name("A--B"), normalize_mcp_name("a_b"));
  EXPECT_EQ(normalize_mcp_name("__x9__漫y"), "x9_y");
  EXPECT_EQ(normalize_mcp_name(" .-"), "");
  for (const char* name : {"mcp-list-tools", "mcp-call-tool", "mcp-resource-read"})
    EXPECT_EQ(shell_single_quote(mcp_fixture_text(name)), mcp_fixture_text(name));
  EXPECT_EQ(shell_single_quote("it's"), "it'\"'\"'s");

  RunScenarioOptions options = named("mcp-call-tool");
  options.fixture = "other";
  Result<ScenarioOutcome> call = run_mcp_scenario("mcp-call-tool", full.path(), options);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->events[0].detail, (Json{{"fixture", "other"}}));
  EXPECT_EQ(call->tool_calls[0].name, "mcp__probe_server__echo_value");
  EXPECT_EQ(call->final_message, "MCP probe `mcp-call-tool` completed with fixture `other`.");
  EXPECT_TRUE(failed(*call).empty());
  Result<ScenarioOutcome> list = run_mcp_scenario("mcp-list-tools", empty.path(), named("mcp-list-tools"));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->events[2].detail.contains("tools"));
  EXPECT_EQ(list->assertions[3].detail, mcp_fixture_text("mcp-list-tools"));

  struct Case {
    std::string program;
    std::string script;
    std::string error_start;
  };
  const Case cases[] = {
      {"/bin/sh", "echo broken >&2; exit 3", "mcp fixture failed: broken"},
      {"/bin/sh", "printf 'not json'", "mcp fixture returned invalid JSON: "},
      {"/bin/sh", "printf '\\377'", "stream did not contain valid UTF-8"},
      {(empty.path() / "missing-sh").string(), "", "failed to run mcp fixture: No such file or directory"},
  };
  for (const Case& c : cases) {
    Result<McpFixtureReply> reply = run_mcp_fixture(c.program, {"-c", c.script});
    ASSERT_FALSE(reply) << c.script;
    EXPECT_TRUE(reply.error().starts_with(c.error_start)) << reply.error();
  }
}

TEST_F(Scenarios, StreamScenariosRetryACutReplyAndRecoverTheNextTurn) {
  Result<ScenarioOutcome> retry = run_stream_retry_scenario(full.path());
  ASSERT_TRUE(retry) << retry.error();
  EXPECT_EQ(kinds(*retry), (std::vector<std::string>{"provider/stream_attempt", "provider/stream_retry",
                                                     "provider/stream_attempt", "turn/completed"}));
  EXPECT_EQ(retry->events[0].detail.at("responseText").get<std::string>().size(), 53u);
  EXPECT_EQ(retry->events[2].detail.at("responseText").get<std::string>().size(), 138u);
  EXPECT_TRUE(retry->events[2].detail.at("error").is_null());
  EXPECT_EQ(retry->assertions[1].detail, "attempt count = 2");
  EXPECT_TRUE(failed(*retry).empty());

  Result<ScenarioOutcome> recovery = run_interactive_recovery_scenario(empty.path());
  ASSERT_TRUE(recovery) << recovery.error();
  EXPECT_EQ(recovery->events[1].detail.at("attempts"),
            (Json::array({{{"attempt", 1}, {"completed", false}, {"error", kIncompleteStream}}})));
  EXPECT_EQ(recovery->events[4].detail.at("attempts"),
            (Json::array({{{"attempt", 1}, {"completed", true}, {"error", nullptr}}})));
  EXPECT_EQ(failed(*recovery), std::vector<std::string>{"interactive_recovery_source_exists"});

  // A retry event follows only a first attempt that failed.
  EXPECT_EQ(stream_attempt_events({1, false, "", std::string("x")}).size(), 2u);
  EXPECT_EQ(stream_attempt_events({2, false, "", std::string("x")}).size(), 1u);
  EXPECT_EQ(stream_attempt_events({1, true, "body", std::nullopt}).size(), 1u);
  EXPECT_FALSE(stream_attempt_summary({1, true, "body", std::nullopt}).contains("responseText"));
}

}  // namespace
}  // namespace probe
