// The layouts of a content project's exports, to the byte: the review
// report, the publish package and cover brief, the Xiaohongshu package with
// its word-list check, and the media plan with its concat list and README.
#include <gtest/gtest.h>

#include "commands/torvane/media_plan.h"
#include "commands/torvane/publish_package.h"
#include "commands/torvane/review_report.h"
#include "commands/torvane/xhs_compliance.h"
#include "commands/torvane/xhs_package.h"

namespace zarvo {
namespace {

Json output(std::string role, Json artifact, Json extra = Json::object()) {
  Json value = std::move(extra);
  value["roleId"] = std::move(role);
  value["artifact"] = artifact.is_string() ? artifact : Json(json_compact_text(artifact));
  return value;
}

TorvaneProjectRecord project_with(std::vector<Json> outputs, std::optional<std::string> platform = std::nullopt) {
  TorvaneProjectRecord project;
  project.id = "p1";
  project.goal = "写一篇笔记";
  project.platform = std::move(platform);
  project.metadata = Json{{"orchestrationOutputs", Json(std::move(outputs))}};
  return project;
}

constexpr std::string_view kEmptyReviewMarkdown =
    "# Torvane Review Report\n\nProject: `p1`\n\n## Summary\n\nNo review summary generated.\n\n"
    "## Quality Score\n\n```json\nnull\n```\n\n## Blocking Issues\n\n- No blocking issues generated.\n\n"
    "## Suggested Patches\n\n```json\n[]\n```\n\n## Learning Candidates\n\n```json\n[]\n```\n";

TEST(ExportLayouts, ReviewReport) {
  const Json empty = build_torvane_review_report(project_with({}));
  EXPECT_EQ(empty["schema"], "torvane.reviewReport.v1");
  EXPECT_EQ(empty["summary"], "");
  EXPECT_EQ(empty["qualityScore"], nullptr);
  EXPECT_EQ(empty["raw"], nullptr);
  EXPECT_EQ(empty["sources"], (Json{{"editor", nullptr}, {"review", nullptr}}));
  EXPECT_EQ(empty["project"], (Json{{"contentFormat", nullptr},
                                    {"goal", "写一篇笔记"},
                                    {"id", "p1"},
                                    {"platform", nullptr},
                                    {"runtimeTaskId", nullptr}}));
  EXPECT_EQ(render_torvane_review_report_markdown(empty), kEmptyReviewMarkdown);

  struct Case {
    std::vector<Json> outputs;
    const char* key;
    Json expected;
  } cases[] = {
      {{output("review_agent", Json{{"qualityScore", nullptr}, {"score", 80}})}, "qualityScore", nullptr},
      {{output("review_agent", Json{{"score", "85"}})}, "qualityScore", "85"},
      {{output("review_agent", Json{{"blockingIssues", "text"}, {"issues", {"x"}}})}, "blockingIssues", Json::array()},
      {{output("review_agent", Json{{"blockingIssues", Json::parse(R"(["  a  ", "", {"k": 1}, 4])")}})},
       "blockingIssues",
       Json::array({"a", R"({"k":1})"})},
      {{output("review_agent", "not json", Json{{"summary", " 总结 "}, {"issues", {"own"}}})},
       "raw",
       Json{{"raw", "not json"}}},
      {{output("review_agent", "not json", Json{{"summary", " 总结 "}, {"issues", {"own"}}})}, "summary", "总结"},
      {{output("review_agent", "not json", Json{{"issues", {"own"}}})}, "blockingIssues", Json::array({"own"})},
      {{output("review_agent", Json{{"learningCandidates", {"a"}}}, Json{{"learningCandidates", {"b"}}})},
       "learningCandidates",
       Json::array({"b"})},
      {{output("review_agent", Json{{"summary", "   "}, {"overall", " 好 "}})}, "summary", "好"},
      {{output("review_agent", Json{{"patches", {1}}})}, "suggestedPatches", Json::array({1})},
      {{output("review_agent", Json{{"summary", "first"}}), output("review_agent", Json{{"summary", "second"}})},
       "summary",
       "first"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_torvane_review_report(project_with(c.outputs))[c.key], c.expected) << c.key;
  }

  Json report = build_torvane_review_report(project_with({output("review_agent", Json{{"qualityScore", "85"}})}));
  EXPECT_NE(render_torvane_review_report_markdown(report).find("```json\n\"85\"\n```\n"), std::string::npos);
  report["summary"] = "   ";
  report["project"] = Json{{"id", 3}};
  const std::string text = render_torvane_review_report_markdown(report);
  EXPECT_NE(text.find("Project: `unknown`\n"), std::string::npos);
  EXPECT_NE(text.find("No review summary generated."), std::string::npos);
}

TEST(ExportLayouts, PublishPackageAndCoverBrief) {
  const Json empty = build_publish_package(project_with({}));
  EXPECT_EQ(empty["body"], "");
  EXPECT_EQ(empty["raw"], nullptr);
  EXPECT_EQ(empty["source"], nullptr);
  EXPECT_EQ(empty["titleOptions"], Json::array());
  EXPECT_EQ(render_publish_package_markdown(empty),
            "# Torvane Publish Package\n\nProject: `p1`\n\n## Titles\n\n- No title options generated.\n\n"
            "## Cover Copy\n\n- No cover copy generated.\n\n## Body\n\nNo body generated.\n\n"
            "## Hashtags\n\n- No hashtags generated.\n\n## Checklist\n\n- No checklist generated.\n");
  const std::string brief =
      "# Torvane Cover Brief\n\nPlatform: PLATFORM\n\n## Primary Title Candidates\n\n- No title options generated.\n\n"
      "## Cover Text Candidates\n\n- No cover copy generated.\n\n## Visual Direction\n\nUse the creator profile, "
      "platform fit, and selected title to generate a clean cover image. Keep text legible on mobile.\n";
  auto brief_for = [&](const char* platform) {
    std::string text = brief;
    return text.replace(text.find("PLATFORM"), 8, platform);
  };
  EXPECT_EQ(render_cover_brief_markdown(empty), brief_for("auto"));
  EXPECT_EQ(render_cover_brief_markdown(build_publish_package(project_with({}, "xiaohongshu"))),
            brief_for("xiaohongshu"));

  struct Case {
    Json publish;
    const char* key;
    Json expected;
  } cases[] = {
      {output("publish_agent", Json{{"titles", {"t"}}, {"titleOptions", "text"}}), "titleOptions", Json::array()},
      {output("publish_agent", Json{{"coverCopy", {"c1"}}, {"cover", {"c2"}}}), "coverOptions", Json::array({"c1"})},
      {output("publish_agent", Json{{"tags", {" #a "}}}), "hashtags", Json::array({"#a"})},
      {output("publish_agent", Json{{"x", 1}}, Json{{"summary", "  摘要  "}}), "body", "摘要"},
      {output("publish_agent", "  一段散文  "), "body", "一段散文"},
      {output("publish_agent", "```json\n{\"x\": 1}\n```"), "body", "```json\n{\"x\": 1}\n```"},
      {output("publish_agent", Json{{"caption", " "}, {"正文", "正文"}}), "body", "正文"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_publish_package(project_with({c.publish}))[c.key], c.expected) << c.publish.dump();
  }

  const Json titled = build_publish_package(project_with({output("publish_agent", Json{{"titles", {{{"t", "x"}}}}})}));
  EXPECT_NE(render_publish_package_markdown(titled).find("- {\"t\":\"x\"}\n"), std::string::npos);
  EXPECT_NE(render_cover_brief_markdown(titled).find("- {\"t\":\"x\"}\n"), std::string::npos);
}

Json compliance_of(Json copy, Json publish = nullptr) {
  return check_xhs_compliance(Json{{"copyPackage", std::move(copy)}, {"publishPackage", std::move(publish)}});
}

TEST(ExportLayouts, ComplianceWordLists) {
  const Json none = check_xhs_compliance(Json::object());
  EXPECT_EQ(none, (Json{{"approved", true},
                        {"blockingIssues", Json::array()},
                        {"riskLevel", "low"},
                        {"schema", "torvane.xhsDeterministicCompliance.v1"},
                        {"sensitiveTerms", Json::array()},
                        {"suggestedRewrites", Json::array()}}));
  EXPECT_EQ(check_xhs_compliance(Json{{"copyPackage", nullptr}, {"publishPackage", nullptr}}), none);

  const Json best = compliance_of(Json{{"body", "最好的，真的最好"}});
  EXPECT_EQ(best["sensitiveTerms"], Json::parse(R"([{"field": "body", "term": "最好"}])"));
  EXPECT_EQ(best["suggestedRewrites"], Json::parse(R"([{"field": "body", "term": "最好",
              "suggestion": "Replace absolute wording with evidence-backed, conditional wording."}])"));
  EXPECT_EQ(best["riskLevel"], "medium");
  EXPECT_EQ(best["approved"], true);

  const Json medical = compliance_of(Json::object(), Json{{"body", "无副作用"}});
  EXPECT_EQ(medical["blockingIssues"],
            Json::parse(R"([{"field": "publish.body", "term": "无副作用", "risk": "medical_claim",
              "message": "Medical efficacy claims need evidence and careful wording before publishing."}])"));
  EXPECT_EQ(medical["riskLevel"], "high");
  EXPECT_EQ(medical["approved"], false);

  const Json money = compliance_of(Json{{"titles", {"稳赚不赔"}}});
  EXPECT_EQ(money["sensitiveTerms"],
            Json::parse(R"([{"field": "title", "term": "稳赚"}, {"field": "title", "term": "稳赚不赔"}])"));
  EXPECT_EQ(money["blockingIssues"].size(), 2u);

  const Json absolute = compliance_of(Json{{"body", "100%保证"}});
  EXPECT_EQ(absolute["suggestedRewrites"][0]["term"], "100%");
  EXPECT_EQ(absolute["suggestedRewrites"][1]["term"], "保证");

  const Json mixed = compliance_of(Json{{"body", "100% 根治"}});
  EXPECT_EQ(mixed["sensitiveTerms"],
            Json::parse(R"([{"field": "body", "term": "100%"}, {"field": "body", "term": "根治"}])"));
  EXPECT_EQ(mixed["blockingIssues"][0]["risk"], "medical_claim");

  const Json commercial = compliance_of(Json{{"cta", "欢迎合作"}});
  EXPECT_EQ(commercial["riskLevel"], "medium");
  EXPECT_EQ(commercial["suggestedRewrites"][0]["suggestion"],
            "If this is commercial content, keep disclosure explicit and platform-compliant.");

  EXPECT_EQ(compliance_of(Json{{"coverTitle", 3}, {"cover_title", "最好"}, {"正文", "最好"}, {"hashtags", {"最好"}}}),
            none);
  EXPECT_EQ(compliance_of(Json{{"coverTitle", "   "}, {"body", "the best ever"}}), none);
  EXPECT_EQ(compliance_of(Json{{"titles", {{{"t", "第一"}}}}})["sensitiveTerms"][0]["field"], "title");

  const Json twice = compliance_of(Json{{"body", "最佳"}}, Json{{"body", "最佳"}});
  EXPECT_EQ(twice["sensitiveTerms"],
            Json::parse(R"([{"field": "body", "term": "最佳"}, {"field": "publish.body", "term": "最佳"}])"));

  // Each of the thirty terms is found, once per field.
  const char* terms[] = {"最强",     "最佳",     "最好",   "最全", "最高", "第一",     "顶级",     "唯一",
                         "永久",     "100%",     "百分百", "保证", "必看", "治愈",     "根治",     "疗效",
                         "药到病除", "无副作用", "稳赚",   "保本", "暴富", "翻倍收益", "稳赚不赔", "合法保证",
                         "绝对合规", "零风险",   "广告",   "赞助", "合作", "佣金"};
  std::string all;
  for (const char* term : terms) all += std::string(term) + std::string(term);
  const Json every = compliance_of(Json{{"body", all}});
  EXPECT_EQ(every["sensitiveTerms"].size(), 30u);
  EXPECT_EQ(every["blockingIssues"].size(), 13u);
  EXPECT_EQ(every["suggestedRewrites"].size(), 17u);
}

TEST(ExportLayouts, XhsPackage) {
  const Json empty = build_xhs_package(project_with({}));
  for (const char* key : {"topic", "noteArchitecture", "copyPackage", "visualBrief", "imageAssets", "carouselLayout",
                          "complianceReport"}) {
    EXPECT_EQ(empty[key], nullptr) << key;
  }
  EXPECT_EQ(empty["sources"], (Json{{"compliance", nullptr},
                                    {"copy", nullptr},
                                    {"image", nullptr},
                                    {"layout", nullptr},
                                    {"noteArchitecture", nullptr},
                                    {"topic", nullptr},
                                    {"visual", nullptr}}));
  EXPECT_EQ(empty["schema"], "torvane.xhsPackage.v1");
  EXPECT_EQ(empty["publishPackage"]["body"], "");
  EXPECT_EQ(empty["reviewReport"]["schema"], "torvane.reviewReport.v1");
  EXPECT_EQ(empty["deterministicCompliance"], check_xhs_compliance(Json::object()));
  EXPECT_EQ(render_xhs_package_markdown(empty),
            "# Torvane XHS Package\n\nProject: `p1`\n\n## Titles\n\n- No title options generated.\n\n"
            "## Cover Title\n\nNo cover title generated.\n\n## Body\n\nNo body generated.\n\n"
            "## Hashtags\n\n- No hashtags generated.\n\n## Carousel Layout\n\n```json\nnull\n```\n\n"
            "## Image Assets\n\n```json\nnull\n```\n\n## Compliance\n\n```json\nnull\n```\n\n"
            "## Deterministic Compliance\n\n```json\n{\n  \"approved\": true,\n  \"blockingIssues\": [],\n"
            "  \"riskLevel\": \"low\",\n  \"schema\": \"torvane.xhsDeterministicCompliance.v1\",\n"
            "  \"sensitiveTerms\": [],\n  \"suggestedRewrites\": []\n}\n```\n");
  EXPECT_NE(render_xhs_package_markdown(Json::object()).find("## Carousel Layout\n\n```json\n{}\n```\n"),
            std::string::npos);

  const Json publish = output("publish_agent", Json{{"titleOptions", {"发布标题"}}, {"hashtags", {"#发布"}}});
  const std::string titles_text = render_xhs_package_markdown(
      build_xhs_package(project_with({output("copy_agent", Json{{"titles", "一个"}}), publish})));
  EXPECT_NE(titles_text.find("## Titles\n\n- No title options generated.\n"), std::string::npos);
  EXPECT_NE(titles_text.find("## Hashtags\n\n- #发布\n"), std::string::npos);

  const std::string prose_text =
      render_xhs_package_markdown(build_xhs_package(project_with({output("copy_agent", "prose only"), publish})));
  EXPECT_NE(prose_text.find("## Titles\n\n- 发布标题\n"), std::string::npos);
  EXPECT_NE(prose_text.find("No cover title generated."), std::string::npos);

  const Json copy = output("copy_agent", Json{{"coverTitle", " "},
                                              {"cover_title", "封面"},
                                              {"hashtags", Json::array()},
                                              {"body", "第一行\n第二行"}});
  const Json package = build_xhs_package(project_with({copy, output("copy_agent", Json{{"body", "后来的"}}), publish}));
  const std::string text = render_xhs_package_markdown(package);
  EXPECT_NE(text.find("## Cover Title\n\n封面\n"), std::string::npos);
  EXPECT_NE(text.find("## Body\n\n第一行\n第二行\n"), std::string::npos);
  EXPECT_NE(text.find("## Hashtags\n\n- No hashtags generated.\n"), std::string::npos);
  EXPECT_EQ(package["sources"]["copy"]["artifact"], copy["artifact"]);
  EXPECT_EQ(package["deterministicCompliance"]["sensitiveTerms"][0], (Json{{"field", "body"}, {"term", "第一"}}));

  const Json zero_risk = build_xhs_package(project_with({output("publish_agent", Json{{"body", "零风险"}})}));
  EXPECT_EQ(zero_risk["deterministicCompliance"]["blockingIssues"][0]["field"], "publish.body");
}

TEST(ExportLayouts, MediaPlan) {
  const Json empty = build_media_plan(project_with({}));
  EXPECT_EQ(empty["mediaPlan"], nullptr);
  for (const char* key : {"timelinePlan", "matchedAssets", "missingAssets", "productionRisks"}) {
    EXPECT_EQ(empty[key], Json::array()) << key;
  }
  EXPECT_EQ(empty["sections"],
            (Json{{"media", nullptr}, {"publish", nullptr}, {"script", nullptr}, {"storyboard", nullptr}}));
  EXPECT_EQ(empty["project"]["artifactPath"], nullptr);
  EXPECT_EQ(build_ffconcat_text(collect_rough_cut_entries(empty)), "ffconcat version 1.0\n");

  EXPECT_EQ(build_media_plan(project_with({output("media_agent", "  text plan ")}))["mediaPlan"],
            (Json{{"raw", "text plan"}}));
  EXPECT_EQ(build_media_plan(project_with(
                {output("media_agent", Json{{"timelinePlan", nullptr}, {"timeline", {1}}})}))["timelinePlan"],
            nullptr);
  EXPECT_EQ(build_media_plan(
                project_with({output("media_agent", Json{{"timeline", {{{"file", "a.mp4"}}}}})}))["timelinePlan"],
            Json::parse(R"([{"file": "a.mp4"}])"));

  const Json plan = Json::parse(R"({
    "timelinePlan": [
      {"path": "  ", "file": " clip1.mp4 "},
      {"title": "no path"},
      "not an object",
      {"url": "https://example.invalid/a.mp4", "duration": "4", "seconds": 4},
      {"src": "b.mp4", "startAt": 1, "endAt": 3.5},
      {"source": "c.mp4", "start": 5, "end": 5},
      {"path": "d.mp4", "duration": -2},
      {"path": "e.mp4", "startAt": "1", "start": 0, "end": 2},
      {"path": "f.mp4", "duration": "4"},
      {"path": "bad\nfile 'other.mp4"},
      {"path": "tab\there.mp4"}
    ],
    "matchedAssets": [{"filePath": "C:\\media\\it's.mp4", "durationSeconds": 2.5}, {"path": "clip1.mp4"}]
  })");
  const std::vector<RoughCutEntry> entries = collect_rough_cut_entries(plan);
  const std::vector<RoughCutEntry> expected = {
      {"clip1.mp4", std::nullopt},
      {"https://example.invalid/a.mp4", 4.0},
      {"b.mp4", 2.5},
      {"c.mp4", std::nullopt},
      {"d.mp4", 0.0},
      {"e.mp4", std::nullopt},
      {"f.mp4", std::nullopt},
      {"C:\\media\\it's.mp4", 2.5},
      {"clip1.mp4", std::nullopt},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(build_ffconcat_text(entries),
            "ffconcat version 1.0\nfile 'clip1.mp4'\nfile 'https://example.invalid/a.mp4'\nduration 4.000\n"
            "file 'b.mp4'\nduration 2.500\nfile 'c.mp4'\nfile 'd.mp4'\nfile 'e.mp4'\nfile 'f.mp4'\n"
            "file 'C:\\\\media\\\\it'\\''s.mp4'\nduration 2.500\nfile 'clip1.mp4'\n");

  EXPECT_EQ(build_ffconcat_text({{"long.mp4", 1e300}}).size(),
            std::string("ffconcat version 1.0\nfile 'long.mp4'\nduration \n").size() + 301 + 4);
  EXPECT_EQ(build_media_plan_readme("p 1", 0),
            "# Torvane Media Plan\n\nProject: `p 1`\n\n- `media-plan.json`: structured Torvane media plan export.\n"
            "- `rough-cut.ffconcat`: ffmpeg concat input generated from matched timeline assets when paths are "
            "available.\n\nNo concrete media file paths were found in the current MediaPlan. Ask Media Agent to "
            "match local assets before rendering a rough cut.\n");
  EXPECT_EQ(build_media_plan_readme("p1", 2),
            "# Torvane Media Plan\n\nProject: `p1`\n\n- `media-plan.json`: structured Torvane media plan export.\n"
            "- `rough-cut.ffconcat`: ffmpeg concat input generated from matched timeline assets when paths are "
            "available.\n\nPreview command:\n\n```bash\nffmpeg -safe 0 -f concat -i rough-cut.ffconcat -c copy "
            "rough-cut.mp4\n```\n");
}

}  // namespace
}  // namespace zarvo
