// The probe's two JSON text forms, key orders, the run files' writer and the
// plain-text report.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/probe_records.h"
#include "probe/probe_tree.h"

namespace probe {
namespace {

ProbeReport sample_report() {
  ProbeReport r;
  r.scenario = "smoke";
  r.status = "passed";
  r.session_id = "session_smoke_1";
  r.run_id = "probe_smoke_1_1";
  r.provider = "mock";
  r.probe_mode = "mock-contract";
  r.workspace_kind = "probe-temp";
  r.events.push_back({"probe/session_started", Json{{"zeta", 1}, {"alpha", "漫步"}}});
  r.final_message = "完成";
  r.final_message_kind = "summary";
  return r;
}

TEST(ProbeJson, WritesRawUtf8EscapesControlsAndKeepsIntegralFloats) {
  struct Case {
    Json value;
    const char* compact;
  };
  const Case cases[] = {
      {Json("漫步 / \x1f\b\t\n\f\r\"\\"), R"("漫步 / \u001f\b\t\n\f\r\"\\")"},
      {Json(2.0), "2.0"},
      {Json(0.1), "0.1"},
      {Json(-3), "-3"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
      {Json{{"b", 1}, {"B", 2}, {"a", 3}, {"ab", 4}}, R"({"B":2,"a":3,"ab":4,"b":1})"},
  };
  for (const Case& c : cases) {
    Result<std::string> text = compact_json(c.value);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.compact);
  }
  EXPECT_FALSE(compact_json(Json("\xff")));
  EXPECT_EQ(*pretty_json(Json{{"a", Json::array()}, {"b", Json::object()}, {"c", {1}}}),
            "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1\n  ]\n}");
}

TEST(ProbeJson, ReportsKeepDeclaredOrderDirectlyAndSortedAsValues) {
  ProbeReport report = sample_report();
  std::string direct = *compact_json(to_direct(report));
  std::string value = *compact_json(to_value(report));
  EXPECT_TRUE(direct.starts_with(R"({"scenario":"smoke","status":"passed","sessionId")")) << direct;
  EXPECT_TRUE(value.starts_with(R"({"artifacts":[],"assertions":[],"bundlePath")")) << value;
  // Optional fields are written null, never left out; details are sorted in both forms.
  for (const std::string& text : {direct, value}) {
    EXPECT_NE(text.find(R"("model":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("idealLoop":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("loopReview":null)"), std::string::npos);
    EXPECT_NE(text.find(R"({"alpha":"漫步","zeta":1})"), std::string::npos) << text;
  }
  std::string bundle = *compact_json(bundle_value(report));
  size_t kind = bundle.find("\"kind\""), rep = bundle.find("\"report\""), scen = bundle.rfind("\"scenario\"");
  size_t schema = bundle.find("\"schemaVersion\":1"), session = bundle.rfind("\"sessionId\"");
  EXPECT_TRUE(kind < rep && rep < scen && scen < schema && schema < session) << bundle;
}

TEST(ProbeJson, StatusPassesOnlyWhenEveryAssertionIsExactlyPassed) {
  EXPECT_EQ(status_of({}), "passed");
  EXPECT_EQ(status_of({{"a", "passed", ""}, {"b", "passed", ""}}), "passed");
  EXPECT_EQ(status_of({{"a", "passed", ""}, {"b", "Passed", ""}}), "failed");
  EXPECT_EQ(status_of({{"a", "skipped", ""}}), "failed");
}

TEST(ProbeJson, WriteJsonFileCreatesFoldersWritesWholeAndSaysWhatFailed) {
  testing::TempFolder tmp;
  fs::path file = tmp.path() / "a" / "b" / "report.json";
  ASSERT_TRUE(write_json_file(file, Json{{"k", "v"}}));
  EXPECT_EQ(testing::read_text(file), "{\n  \"k\": \"v\"\n}");
  ASSERT_TRUE(write_json_file(file, Json{{"k", 2}}));  // replaced whole
  EXPECT_EQ(testing::read_text(file), "{\n  \"k\": 2\n}");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";

  testing::write_text(tmp.path() / "file", "x");
  Status below_file = write_json_file(tmp.path() / "file" / "x.json", Json::object());
  ASSERT_FALSE(below_file);
  EXPECT_EQ(below_file.error().find("failed to write"), std::string::npos) << "a folder failure has no prefix";
  fs::create_directories(tmp.path() / "dir.json");
  Status onto_folder = write_json_file(tmp.path() / "dir.json", Json::object());
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(onto_folder.error().starts_with("failed to write " + (tmp.path() / "dir.json").string() + ": "))
      << onto_folder.error();
  EXPECT_FALSE(write_json_file(tmp.path() / "bad.json", Json("\xc3")));
}

TEST(ProbeJson, ReadingRefusesNestingBeyondTheBudgetAndNamesTheParseError) {
  std::string deep(kJsonNestingBudget, '['), closing(kJsonNestingBudget, ']');
  EXPECT_TRUE(parse_json_text(deep + closing));
  Result<Json> too_deep = parse_json_text("[" + deep + closing + "]");
  ASSERT_FALSE(too_deep);
  EXPECT_NE(too_deep.error().find("128"), std::string::npos);
  EXPECT_TRUE(parse_json_text(Json::array({std::string(300, '[')}).dump())) << "brackets inside a text do not nest";
  Result<Json> trailing = parse_json_text("{\"a\":1,}");
  ASSERT_FALSE(trailing);
  EXPECT_NE(trailing.error().find("line 1, column"), std::string::npos) << trailing.error();
  EXPECT_EQ(parse_json_text(R"({"a":1,"a":2})")->at("a"), 2) << "a repeated key keeps its last value";
}

TEST(ProbeTextReport, ReadsBundlesAndBareReportsAndNeverFails) {
  ProbeReport report = sample_report();
  std::string from_bundle = probe_text_report(bundle_value(report));
  EXPECT_EQ(from_bundle, probe_text_report(to_value(report)));
  EXPECT_EQ(from_bundle,
            "scenario: smoke\nstatus: passed\nprobeMode: mock-contract\nworkspaceKind: probe-temp\n"
            "sessionId: session_smoke_1\nfinalMessageKind: summary\nevents: 1\ntoolCalls: 0\nloopReview: unknown\n");
  struct Case {
    Json value;
    std::string tail;
  };
  const Case cases[] = {
      {Json{{"report", nullptr}}, "finalMessageKind: \nevents: 0\ntoolCalls: 0\n"},
      {Json{{"events", Json::object()}, {"loopReview", {{"status", "failed"}, {"gaps", {"x", "y"}}}}},
       "events: 0\ntoolCalls: 0\nloopReview: failed\nloopGaps: 2\n"},
      {Json{{"loopReview", {{"status", 3}}}}, "loopReview: unknown\n"},
      {Json::array(), "toolCalls: 0\n"},
  };
  for (const Case& c : cases) EXPECT_TRUE(probe_text_report(c.value).ends_with(c.tail)) << probe_text_report(c.value);
}

}  // namespace
}  // namespace probe
