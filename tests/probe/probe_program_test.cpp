// The built zarvo_runtime_probe from outside, run in a temporary copy of the
// source layout: the command line, runs that read back through replay,
// inspect, report and review-prompt, and review-real over a session the real
// `zarvo --headless` just wrote.
#include <gtest/gtest.h>

#include "bin/zarvo_runtime_probe/probe_child_process.h"
#include "bin/zarvo_runtime_probe/probe_cli.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "probe/probe_tree.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"

namespace probe {
namespace {

using Args = std::vector<std::string>;

class ProbeProgram : public ::testing::Test {
 protected:
  void SetUp() override { testing::make_source_layout(tree.path()); }
  ChildOutput probe(const Args& args, const fs::path& where = {}) {
    ChildLimits limits;
    limits.time_limit = std::chrono::seconds(120);
    limits.working_dir = (where.empty() ? tree.path() : where).string();
    Result<ChildOutput> ran = run_child(ZARVO_PROBE_PROGRAM, args, limits);
    EXPECT_TRUE(ran) << ran.error();
    return ran ? *ran : ChildOutput{};
  }
  testing::TempFolder tree;
};

TEST_F(ProbeProgram, ReadsTheCommandLineAsItsGrammarSays) {
  for (const Args& args : {Args{}, Args{"help"}, Args{"-h", "x"}, Args{"--help"}, Args{"--output-dir", "a", "help"}}) {
    ChildOutput out = probe(args);
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.out, usage_text());
    EXPECT_EQ(out.err, "");
  }
  EXPECT_EQ(
      usage_text(),
      "Zarvo Runtime Probe\n"
      "\n"
      "Usage:\n"
      "  zarvo_runtime_probe smoke\n"
      "  zarvo_runtime_probe list-scenarios\n"
      "  zarvo_runtime_probe run-all [--provider mock|live]\n"
      "  zarvo_runtime_probe run-scenario <name> [--repeat N] [--provider mock|live]\n"
      "  zarvo_runtime_probe replay --session <session_id>\n"
      "  zarvo_runtime_probe inspect --bundle <path>\n"
      "  zarvo_runtime_probe review-prompt --session <session_id>\n"
      "  zarvo_runtime_probe review-real --session <real_zarvo_session_id>\n"
      "  zarvo_runtime_probe invoke-real-ipc --channel chat:send-message --payload-json '<json>'\n"
      "  zarvo_runtime_probe invoke-real-ipc --send --start-app --channel chat:send-message --payload-json '<json>'\n"
      "  zarvo_runtime_probe invoke-real-ipc-sequence --start-app --steps-json '<json-array>'\n"
      "\n"
      "Notes:\n"
      "  run-scenario/run-all are mock-contract fixtures in a temporary workspace; --provider live runs them "
      "against zarvo with a throwaway home.\n"
      "  review-real audits ~/.config/Zarvo logs from the real app.\n"
      "  invoke-real-ipc calls the running app daemon and can trigger real provider requests.\n"
      "  invoke-real-ipc --start-app starts the zarvo program built beside the probe, waits for the daemon "
      "health endpoint, then invokes IPC.\n"
      "  invoke-real-ipc-sequence runs multiple IPC calls against the same started app; payload.__taskIdFromStep "
      "and __jobIdFromStep can reuse prior response ids.\n"
      "  invoke-real-ipc --start-app --isolated-home starts the app with a temporary HOME for throwaway state.\n"
      "  invoke-real-ipc --model-config-env reads ZARVO_TEST_AI_BASE_URL/API_KEY/MODEL and attaches "
      "payload.modelConfig.\n"
      "  invoke-real-ipc --require-model-config fails before provider calls when modelConfig is missing.\n"
      "\n"
      "Global options:\n"
      "  --output-dir <path>     Override probe output root\n");
  ChildOutput version = probe({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("zarvo_runtime_probe ") + ZARVO_VERSION + "\n");
  struct Case {
    Args args;
    std::string error;
  };
  const Case cases[] = {
      {{"HELP"}, "unknown command: HELP"},
      {{"help", "--output-dir"}, "--output-dir requires a value"},
      {{"run-scenario"}, "run-scenario requires a scenario name"},
      {{"run-all", "--bogus", "1"}, "unknown run-scenario option: --bogus"},
      {{"run-all", "--provider", "foo"}, "unsupported provider: foo. Supported providers: mock, live"},
      {{"inspect"}, "replay command requires --session or --bundle"},
      {{"review-real", "--bundle", "x"}, "review-real requires --session <session_id>"},
      {{"report", "--session", "none"}, "could not find bundle for session none under "},
  };
  for (const Case& c : cases) {
    ChildOutput out = probe(c.args);
    EXPECT_EQ(out.exit_code, 1) << c.error;
    EXPECT_TRUE(out.err.starts_with("zarvo_runtime_probe failed: " + c.error)) << out.err;
    EXPECT_EQ(out.out, "");
  }
  // list-scenarios needs no tree; smoke does.
  testing::TempFolder outside;
  ChildOutput names = probe({"list-scenarios"}, outside.path());
  EXPECT_EQ(names.exit_code, 0);
  EXPECT_EQ(std::count(names.out.begin(), names.out.end(), '\n'), 18);
  ChildOutput lost = probe({"smoke"}, outside.path());
  EXPECT_EQ(lost.err,
            "zarvo_runtime_probe failed: could not find desktop/zarvo from " + outside.path().string() + "\n");
}

TEST_F(ProbeProgram, RunsLeaveFilesThatReadBack) {
  fs::path runs = tree.path() / "runs";
  ChildOutput smoke = probe({"smoke", "ignored", "--output-dir", runs.string()});
  ASSERT_EQ(smoke.exit_code, 0) << smoke.err;
  Result<Json> report = parse_json_text(smoke.out);
  ASSERT_TRUE(report) << smoke.out;
  EXPECT_TRUE(smoke.out.starts_with("{\n  \"scenario\": \"smoke\",")) << "printed in declared order";
  std::string session = report->at("sessionId");
  EXPECT_EQ(report->at("outputDir"), (runs / report->at("runId").get<std::string>()).string());

  ChildOutput replay = probe({"--output-dir", runs.string(), "replay", "--session", session});
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(parse_json_text(replay.out)->at("report"), *report);
  EXPECT_TRUE(
      replay.out.starts_with("{\n  \"kind\": \"zarvo-runtime-probe-bundle\",\n  \"report\": {\n    \"artifacts\""));
  ChildOutput inspect = probe({"inspect", "--bundle", report->at("reportPath"), "--output-dir", runs.string()});
  EXPECT_TRUE(inspect.out.starts_with("scenario: smoke\nstatus: passed\n")) << inspect.out << inspect.err;
  EXPECT_EQ(inspect.out, probe({"inspect", "--session", session, "--output-dir", runs.string()}).out);
  ChildOutput only_report = probe({"report", "--session", session, "--output-dir", runs.string()});
  EXPECT_EQ(*parse_json_text(only_report.out), *report);
  ChildOutput not_a_bundle = probe({"report", "--bundle", report->at("reportPath"), "--output-dir", runs.string()});
  EXPECT_EQ(not_a_bundle.err, "zarvo_runtime_probe failed: bundle missing report\n");

  ChildOutput all = probe({"run-all", "--output-dir", runs.string()});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  Result<Json> summary = parse_json_text(all.out);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->at("scenarioCount"), 18);
  EXPECT_EQ(summary->at("status"), "passed");
  EXPECT_TRUE(all.out.starts_with("{\n  \"failedCount\": 0,\n  \"kind\": \"zarvo-runtime-probe-run-all\","));
  const Json& wander = summary->at("reports")[15];
  ASSERT_EQ(wander.at("scenario"), "wander-loop");
  ChildOutput review = probe({"review-prompt", "--session", wander.at("sessionId"), "--output-dir", runs.string()});
  EXPECT_EQ(review.out,
            "# Prompt Review\n\n1. Wander loop should keep material cards as structured metadata, not plain text only.\n"
            "2. Loop matched the ideal path; keep this as regression baseline.\n");

  // A missing module fails its scenarios: the summary is printed, then the failure.
  fs::remove_all(tree.path() / "src/knowledge_index");
  ChildOutput failing = probe({"run-all", "--repeat", "2", "--output-dir", runs.string()});
  EXPECT_EQ(failing.exit_code, 1);
  EXPECT_EQ(parse_json_text(failing.out)->at("scenarioCount"), 36);
  EXPECT_EQ(parse_json_text(failing.out)->at("failedCount"), 2);
  EXPECT_EQ(failing.err, "zarvo_runtime_probe failed: one or more runtime probe scenarios failed\n");
}

TEST_F(ProbeProgram, ReviewsASessionTheRealProgramWrote) {
  zarvo::testing::TempEnv env;
  zarvo::testing::FakeProvider provider;
  zarvo::testing::write_chat_model_store(env, {provider.base_url(), "sk-probe", "gpt-4o", "s-probe"});
  provider.script({zarvo::testing::openai_text_reply("Done")});
  zarvo::testing::HeadlessRun turn =
      zarvo::testing::send_chat_message(ZARVO_PROGRAM, "s-probe", "hello from runtime probe");
  ASSERT_EQ(turn.exit_code, 0) << turn.out;

  ChildOutput review = probe({"review-real", "--session", "s-probe"});
  ASSERT_EQ(review.exit_code, 0) << review.err << review.out;
  Result<Json> doc = parse_json_text(review.out);
  ASSERT_TRUE(doc) << review.out;
  EXPECT_EQ(doc->at("status"), "passed");
  EXPECT_EQ(doc->at("transcriptPath"), (env.app_data() / "session-transcripts" / "s-probe.jsonl").string());
  EXPECT_GE(doc->at("messageCount").get<int>(), 2);
  EXPECT_FALSE(doc->at("bundlePath").is_null());
  EXPECT_EQ(probe({"review-real", "--session", "s-none"}).err,
            "zarvo_runtime_probe failed: real transcript not found: " +
                (env.app_data() / "session-transcripts" / "s-none.jsonl").string() + "\n");
}

}  // namespace
}  // namespace probe
