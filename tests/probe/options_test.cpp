// The option readers of the scenario and bundle commands, the provider
// check, slugs and run identities.
#include <gtest/gtest.h>

#include "bin/zarvo_runtime_probe/probe_options.h"
#include "bin/zarvo_runtime_probe/scenario_runner.h"

namespace probe {
namespace {

using Args = std::vector<std::string>;

TEST(RunScenarioOptionsReader, ReadsPairsAndRefusesWhatItDoesNotKnow) {
  struct Case {
    Args args;
    std::string error;  // empty when it reads
  };
  const Case cases[] = {
      {{}, "run-scenario requires a scenario name"},
      {{"smoke", "--bogus", "x"}, "unknown run-scenario option: --bogus"},
      {{"smoke", "--provider=mock"}, "unknown run-scenario option: --provider=mock"},
      {{"smoke", "--model"}, "--model requires a value"},
      {{"smoke", "--provider"}, "--provider requires a value"},
      {{"smoke", "--repeat"}, "--repeat requires a value"},
      {{"smoke", "--skill"}, "--skill requires a value"},
      {{"smoke", "--tool"}, "--tool requires a value"},
      {{"smoke", "--fixture"}, "--fixture requires a value"},
      {{"smoke", "--repeat", "0"}, "--repeat must be greater than 0"},
      {{"smoke", "--repeat", "-1"}, "invalid --repeat value: invalid digit found in string"},
      {{"smoke", "--repeat", "1.5"}, "invalid --repeat value: invalid digit found in string"},
      {{"smoke", "--repeat", "+"}, "invalid --repeat value: invalid digit found in string"},
      {{"smoke", "--repeat", ""}, "invalid --repeat value: cannot parse integer from empty string"},
      {{"smoke", "--repeat", "18446744073709551616"}, "invalid --repeat value: number too large to fit in target type"},
      {{"smoke", "--repeat", "+3"}, ""},
      {{"smoke", "--repeat", "18446744073709551615"}, ""},
  };
  for (const Case& c : cases) {
    Result<RunScenarioOptions> read = parse_run_scenario_options(c.args);
    if (c.error.empty()) EXPECT_TRUE(read) << read.error();
    else EXPECT_EQ(read ? std::string("read") : read.error(), c.error);
  }
}

TEST(RunScenarioOptionsReader, TakesAnyValueAndTheLaterOfTwo) {
  Result<RunScenarioOptions> read =
      parse_run_scenario_options({"Anything", "--model", "--repeat", "--repeat", "+3", "--repeat", "2", "--tool", "t",
                                  "--skill", "s", "--fixture", "f", "--provider", "live"});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->scenario, "Anything");
  EXPECT_EQ(read->model, "--repeat");
  EXPECT_EQ(read->repeat, 2u);
  EXPECT_EQ(read->tool, "t");
  EXPECT_EQ(read->skill, "s");
  EXPECT_EQ(read->fixture, "f");
  EXPECT_EQ(read->provider, "live");
  Result<RunScenarioOptions> defaults = parse_run_scenario_options({"smoke"});
  EXPECT_EQ(defaults->provider, "mock");
  EXPECT_EQ(defaults->repeat, 1u);
  EXPECT_FALSE(defaults->model || defaults->tool || defaults->skill || defaults->fixture);
}

TEST(ProviderCheck, MockAndLiveRun) {
  EXPECT_TRUE(check_provider("mock"));
  EXPECT_TRUE(check_provider("live"));
  EXPECT_EQ(check_provider("Mock").error(), "unsupported provider: Mock. Supported providers: mock, live");
}

TEST(ReplayOptionsReader, ChoosesABundleBySessionOrPath) {
  struct Case {
    Args args;
    std::string error;
    std::optional<std::string> session;
    std::optional<std::string> bundle;
  };
  const Case cases[] = {
      {{}, "replay command requires --session or --bundle"},
      {{"--session"}, "--session requires a value"},
      {{"--bundle"}, "--bundle requires a value"},
      {{"--bundle=x"}, "unknown replay option: --bundle=x"},
      {{"x", "--session", "a"}, "unknown replay option: x"},
      {{"--session", "a", "--session", "b"}, "", "b"},
      {{"--bundle", "--session"}, "", std::nullopt, "--session"},
      {{"--session", "s", "--bundle", "p"}, "", "s", "p"},
  };
  for (const Case& c : cases) {
    Result<BundleSelector> read = parse_replay_options(c.args);
    if (!c.error.empty()) {
      EXPECT_EQ(read ? std::string("read") : read.error(), c.error);
      continue;
    }
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->session_id, c.session);
    EXPECT_EQ(read->bundle_path ? std::optional<std::string>(read->bundle_path->string()) : std::nullopt, c.bundle);
  }
}

TEST(RunIdentity, SlugsAndIdsFollowTheScenarioName) {
  EXPECT_EQ(scenario_slug("team-single-task"), "team_single_task");
  EXPECT_EQ(scenario_slug("a--B9.漫"), "a__B9__");  // one "_" a character, runs kept
  RunIdentity id = run_identity("agent-basic-turn", 1700000000123, 2);
  EXPECT_EQ(id.run_id, "probe_agent_basic_turn_1700000000123_3");
  EXPECT_EQ(id.session_id, "session_agent_basic_turn_1700000000123");
  ASSERT_EQ(scenario_names().size(), 18u);
  EXPECT_EQ(scenario_names().front(), "smoke");
  EXPECT_EQ(scenario_names().back(), "torvane-save-summary");
}

}  // namespace
}  // namespace probe
