// The review of a real session over fixture transcripts: tool labels, the
// flags and findings, legacy mentions, links, and lines it cannot use.
#include <gtest/gtest.h>

#include "bin/zarvo_runtime_probe/real_session_review.h"
#include "probe/probe_tree.h"

namespace probe {
namespace {

std::string line(const Json& value) { return value.dump() + "\n"; }

Json message(const Json& m) { return Json{{"type", "message"}, {"message", m}}; }

Json assistant_call(const std::string& name, const Json& arguments) {
  return message({{"role", "assistant"},
                  {"content", ""},
                  {"tool_calls", {{{"function", {{"name", name}, {"arguments", arguments.dump()}}}}}}});
}

class RealReview : public ::testing::Test {
 protected:
  Result<RealSessionReview> review(const std::string& transcript, size_t limit = kTranscriptLineLimit) {
    testing::write_text(data.path() / "session-transcripts" / "s1.jsonl", transcript);
    return review_real_transcript(data.path(), "s1", limit);
  }
  testing::TempFolder data;
};

TEST(RealReviewRules, LabelsToolCallsAndClassifiesTheLabels) {
  struct Case {
    std::string name;
    Json arguments;
    std::string label;
  };
  const Case cases[] = {
      {"", Json::object(), ""},
      {"LIST", Json::object(), "workspace.list"},
      {"read", Json::object(), "workspace.read"},
      {"Write", {{"path", "MANUSCRIPTS://CURRENT"}}, "manuscripts.writeCurrent"},
      {"write", {{"path", "manuscripts://current/x"}}, "write"},
      {"operate", {{"resource", " Manuscripts "}, {"operation", " createProject "}}, "manuscripts.createProject"},
      {"operate", {{"resource", "skills"}, {"operation", "Activate"}}, "skills.Activate"},
      {"operate", {{"resource", "torvane.profile"}, {"operation", "read"}}, "torvane.profile.read"},
      {"Operate", Json::object(), "Operate"},
      {"operate", {{"resource", "Assets"}, {"operation", "create"}}, "assets.create"},
      {"Search", Json::object(), "Search"},
  };
  for (const Case& c : cases) EXPECT_EQ(tool_action_label(c.name, c.arguments), c.label) << c.name;
  ProbeToolFlags flags;
  classify_probe_tool_name("Manuscripts.CreateProject", flags);
  classify_probe_tool_name("KNOWLEDGE.read", flags);
  EXPECT_TRUE(flags.has_create_project && flags.has_source_read);
  EXPECT_FALSE(flags.has_write_current || flags.has_profile_read);
}

TEST(RealReviewRules, FindsLegacyMentionsAndLinksOnce) {
  std::vector<std::string> mentions;
  legacy_extension_mentions("first\n  saved as a.quenda and b.pelvarticle  \r\nthen c.quenda", mentions);
  EXPECT_EQ(mentions, std::vector<std::string>{"saved as a.quenda and b.pelvarticle"});
  std::string long_line = std::string(300, 'x') + ".quenda";
  legacy_extension_mentions(long_line, mentions);
  ASSERT_EQ(mentions.size(), 2u);
  EXPECT_EQ(mentions[1], std::string(220, 'x'));
  std::vector<std::string> links;
  find_manuscript_links("see manuscripts://a/b.md) and \"manuscripts://c\" manuscripts://a/b.md\\n x manuscripts://d",
                        links);
  EXPECT_EQ(links, (std::vector<std::string>{"manuscripts://a/b.md", "manuscripts://c", "manuscripts://d"}));
}

TEST_F(RealReview, AnEmptyTranscriptPasses) {
  Result<RealSessionReview> r = review("\n  \n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, "passed");
  EXPECT_EQ(r->message_count, 0u);
  EXPECT_FALSE(r->bundle_path);
  std::string doc = *pretty_json(to_direct(*r));
  EXPECT_TRUE(doc.starts_with("{\n  \"sessionId\": \"s1\",\n  \"status\": \"passed\",\n  \"transcriptPath\"")) << doc;
}

TEST_F(RealReview, AClaimedSaveWithoutWriteCurrentAndATorvaneSessionWithoutReadsFail) {
  std::string transcript =
      line({{"type", "metadata"}, {"runtime_mode", "torvane"}}) +
      line(assistant_call("operate", {{"resource", "manuscripts"}, {"operation", "createProject"}})) +
      line(message({{"role", "assistant"}, {"content", "已完成创作并保存为稿件。"}})) +
      line(message({{"role", "user"}, {"content", "已完成创作并保存"}})) +
      "not json but x.pelvarticle manuscripts://current\n";
  Result<RealSessionReview> r = review(transcript);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->findings,
            (std::vector<std::string>{
                "created a manuscript project but the transcript never recorded Write(path=\"manuscripts://current\") "
                "or manuscripts.writeCurrent",
                "assistant claimed the manuscript was saved without a recorded write-current tool call",
                "real session still mentions legacy custom manuscript extensions",
                "torvane authoring session did not read the creator profile",
                "torvane authoring session did not read source material files"}));
  EXPECT_EQ(r->message_count, 3u);
  EXPECT_EQ(r->assistant_tool_call_count, 1u);
  EXPECT_EQ(r->manuscript_links, std::vector<std::string>{"manuscripts://current"});
}

TEST_F(RealReview, AToolResultsActionCountsWhateverItsToolName) {
  testing::write_text(data.path() / "session-bundles" / "s1.json", "{}");
  std::string transcript = line({{"type", "metadata"}, {"runtime_mode", "torvane"}}) +
                           line(assistant_call("operate", {{"resource", "torvane.profile"}, {"operation", "bundle"}})) +
                           line(message({{"role", "tool"},
                                         {"tool_name", "x"},
                                         {"success", true},
                                         {"content", R"({"action":"manuscripts.writeCurrent"})"}})) +
                           line(message({{"role", "tool"}, {"content", "plain"}, {"success", "yes"}})) +
                           line(assistant_call("Read", Json::object())) +
                           line(message({{"role", "assistant"}, {"content", "已完成创作并保存"}}));
  Result<RealSessionReview> r = review(transcript);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->findings.empty()) << r->findings[0];
  EXPECT_TRUE(r->bundle_path);
  ASSERT_EQ(r->tool_calls.size(), 4u);
  EXPECT_EQ(r->tool_calls[1].action, "manuscripts.writeCurrent");
  EXPECT_EQ(r->tool_calls[1].success, true);
  EXPECT_EQ(r->tool_calls[2].name, "unknown");
  EXPECT_EQ(r->tool_calls[2].action, "unknown");
  EXPECT_FALSE(r->tool_calls[2].success);
  EXPECT_EQ(r->tool_result_count, 2u);
}

TEST_F(RealReview, LinesItCannotUseAreSkippedOrNamed) {
  std::string big = line(message({{"role", "user"}, {"content", std::string(5000, 'x') + ".quenda"}}));
  Result<RealSessionReview> r = review(big + line({{"type", "metadata"}, {"runtime_mode", "chat"}}), 1000);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->findings, std::vector<std::string>{"transcript line too long"});
  EXPECT_TRUE(r->legacy_extension_mentions.empty()) << "the long line was skipped whole";
  EXPECT_EQ(r->runtime_modes, std::vector<std::string>{"chat"});
  EXPECT_EQ(review("{\"a\":\"\xff\"}\n").error(), "failed to read transcript line: stream did not contain valid UTF-8");
  EXPECT_EQ(review_real_transcript(data.path(), "other").error(),
            "real transcript not found: " + (data.path() / "session-transcripts" / "other.jsonl").string());
}

}  // namespace
}  // namespace probe
