// A run's files as the runner writes them, and reading stored runs back:
// the bundle search, the bundle reader's failures and the prompt review.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bin/zarvo_runtime_probe/prompt_review.h"
#include "bin/zarvo_runtime_probe/scenario_runner.h"
#include "bin/zarvo_runtime_probe/stored_bundles.h"
#include "probe/probe_tree.h"

namespace probe {
namespace {

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "every line ends with a line feed";
  return out;
}

class StoredRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::make_source_layout(tree.path());
    roots = testing::roots_in(tree.path(), tree.path() / "out");
  }
  Result<ProbeReport> run(const std::string& scenario, uint64_t index = 0) {
    RunScenarioOptions options;
    options.scenario = scenario;
    return run_mock_scenario(roots, options, index);
  }
  testing::TempFolder tree;
  ProbeRoots roots;
};

TEST_F(StoredRuns, ARunLeavesThreeTranscriptLinesABundleAndAReportInAPrivateFolder) {
  Result<ProbeReport> report = run("wander-loop", 1);
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->run_id.ends_with("_2"));
  EXPECT_EQ(report->status, "passed");
  EXPECT_EQ(report->assertions.back().name, "ideal_loop_review_passed");
  fs::path run_folder = roots.output_root / report->run_id;
  EXPECT_EQ(report->output_dir, run_folder.string());
  for (const fs::path& dir : {run_folder, run_folder / "session-transcripts", run_folder / "session-bundles"})
    EXPECT_EQ(mode_of(dir), 0700u) << dir;

  std::vector<std::string> lines = lines_of(testing::read_text(report->transcript_path));
  ASSERT_EQ(lines.size(), 3u);
  const char* kinds[] = {"session_meta", "events", "final"};
  const char* suffixes[] = {"_meta", "_events", "_final"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(lines[i].starts_with("{\"id\":\"" + report->run_id + suffixes[i] + "\",\"sessionId\":\"" +
                                     report->session_id + "\",\"kind\":\"" + kinds[i] + "\",\"payload\":"))
        << lines[i];
    EXPECT_NE(lines[i].find(",\"createdAtMs\":"), std::string::npos);
  }
  EXPECT_NE(lines[0].find(R"("payload":{"idealLoop":{)"), std::string::npos);
  EXPECT_NE(
      lines[0].find(
          R"("model":null,"probeMode":"mock-contract","provider":"mock","scenario":"wander-loop","workspaceKind":"probe-temp"})"),
      std::string::npos)
      << lines[0];
  EXPECT_NE(lines[2].find(R"("payload":{"kind":"summary","message":"漫步已完成)"), std::string::npos) << lines[2];

  std::string report_text = testing::read_text(report->report_path);
  EXPECT_TRUE(report_text.starts_with("{\n  \"artifacts\": []")) << report_text.substr(0, 40);
  EXPECT_TRUE(report_text.ends_with("}"));
  Result<Json> bundle = read_bundle_file(report->bundle_path);
  ASSERT_TRUE(bundle) << bundle.error();
  EXPECT_EQ(bundle->at("report"), *parse_json_text(report_text));
  EXPECT_EQ(bundle->at("schemaVersion"), 1);
}

TEST_F(StoredRuns, NotesAreCompletedByTheRunnersRules) {
  // A body without notes whose answer is a summary keeps none, but the tool contract's.
  EXPECT_TRUE(run("smoke")->prompt_review_notes.empty());
  EXPECT_EQ(run("cli-runtime-execute")->prompt_review_notes, std::vector<std::string>{});
  Result<ProbeReport> contract = run("tool-call-contract");
  EXPECT_EQ(contract->prompt_review_notes,
            std::vector<std::string>{"Tool failures should be normalized before reaching final user text."});
}

TEST_F(StoredRuns, TheRunScenarioCommandRefusesUnknownNamesBeforeTheProvider) {
  RunScenarioOptions options;
  options.scenario = "nope";
  options.provider = "other";
  EXPECT_EQ(run_scenario_command(roots, options).error(),
            "unknown scenario: nope. Run list-scenarios for supported names.");
  options.scenario = "smoke";
  EXPECT_EQ(run_scenario_command(roots, options).error(),
            "unsupported provider: other. Supported providers: mock, live");
  EXPECT_TRUE(fs::is_empty(roots.output_root)) << "a refused provider writes nothing";
  fs::remove(tree.path() / std::string(module_path("src/main")));
  options.provider = "mock";
  ::testing::internal::CaptureStdout();
  Status failed = run_scenario_command(roots, options);
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(failed.error(), "scenario smoke failed");
  EXPECT_TRUE(printed.starts_with("{\n  \"scenario\": \"smoke\",\n  \"status\": \"failed\"")) << printed.substr(0, 80);
}

TEST_F(StoredRuns, BundlesAreFoundBySessionOrPathAndBadOnesSayWhy) {
  Result<ProbeReport> report = run("agent-basic-turn");
  ASSERT_TRUE(report);
  BundleSelector by_session{report->session_id, std::nullopt};
  Result<Json> found = find_session_bundle(roots.output_root, by_session);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->at("sessionId"), report->session_id);
  BundleSelector by_path{std::string("ignored"), fs::path(report->report_path)};
  EXPECT_EQ(find_session_bundle(roots.output_root, by_path)->at("scenario"), "agent-basic-turn");
  EXPECT_EQ(find_session_bundle(roots.output_root, {std::string("absent"), std::nullopt}).error(),
            "could not find bundle for session absent under " + roots.output_root.string());
  EXPECT_EQ(find_session_bundle(roots.output_root, {}).error(), "missing session id");

  testing::write_text(tree.path() / "bad.json", "{\"a\": 1,}");
  Result<Json> bad = read_bundle_file(tree.path() / "bad.json");
  EXPECT_TRUE(bad.error().starts_with("invalid bundle JSON: ")) << bad.error();
  EXPECT_NE(bad.error().find("line 1, column"), std::string::npos);
  testing::write_text(tree.path() / "two.json", "{} {}");
  EXPECT_TRUE(read_bundle_file(tree.path() / "two.json").error().starts_with("invalid bundle JSON: "));
  EXPECT_TRUE(read_bundle_file(tree.path() / "none.json")
                  .error()
                  .starts_with("failed to read bundle " + (tree.path() / "none.json").string() + ": "));
  testing::write_text(tree.path() / "big.json", std::string(100, ' ') + "{}");
  EXPECT_EQ(read_bundle_file(tree.path() / "big.json", 64).error(),
            "bundle too large: " + (tree.path() / "big.json").string());
  // A link cycle under the output root does not trap the search.
  fs::create_directory_symlink(roots.output_root, roots.output_root / "loop");
  EXPECT_FALSE(find_session_bundle(roots.output_root, {std::string("absent"), std::nullopt}));
}

TEST(PromptReview, CollectsTheReportsNotesAndLoopFindings) {
  struct Case {
    Json bundle;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {Json{{"report", {{"finalMessageKind", "summary"}, {"loopReview", {{"gaps", Json::array()}}}}}}, {}},
      {Json{{"finalMessageKind", "text"}, {"loopReview", {{"gaps", {"g1", 2, "g2"}}}}},
       {"Final response was not classified as summary.", "Loop gap: g1", "Loop gap: g2"}},
      {Json{{"promptReviewNotes", {"a", 1, "a"}}, {"loopReview", {{"optimizationNotes", {"o"}}}}}, {"a", "a", "o"}},
      {Json{{"finalMessageKind", nullptr}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(review_prompt_notes(c.bundle), c.notes) << c.bundle.dump();
  EXPECT_EQ(prompt_review_markdown({}), "# Prompt Review\n\nNo prompt findings from this probe bundle.\n");
  EXPECT_EQ(prompt_review_markdown({"x", "y"}), "# Prompt Review\n\n1. x\n2. y\n");
}

}  // namespace
}  // namespace probe
