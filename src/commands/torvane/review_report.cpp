// The review report of a content project.
#include "commands/torvane/review_report.h"

#include "commands/torvane/project_outputs.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

std::string markdown_project_line(const Json& package) {
  const Json* project = find_member(package, "project");
  const Json* id = project ? find_member(*project, "id") : nullptr;
  const std::string shown = id && id->is_string() ? id->get<std::string>() : std::string("unknown");
  return "Project: `" + shown + "`\n";
}

std::string markdown_json_block(const Json& value) {
  return std::string(kJsonFenceOpen) + json_pretty_text(value) + "\n" + std::string(kFenceClose);
}

Json build_torvane_review_report(const TorvaneProjectRecord& project) {
  const std::vector<Json> outputs = project_orchestration_outputs(project);
  const std::optional<Json> editor = find_output_by_role(outputs, "editor_agent");
  const std::optional<Json> review = find_output_by_role(outputs, "review_agent");
  const Json artifact = output_artifact(review);
  const Json review_value = review ? *review : Json(nullptr);

  const Json* issues = first_present_member(artifact, {"blockingIssues", "issues"});
  if (!issues) issues = find_member(review_value, "issues");
  const Json* candidates = find_member(review_value, "learningCandidates");
  if (!candidates) candidates = find_member(artifact, "learningCandidates");

  std::string summary;
  if (auto text = first_nonempty_text(artifact, {"summary", "conclusion", "overall", "reviewSummary"})) {
    summary = *text;
  } else if (auto own = json_non_empty_string(review_value, "summary")) {
    summary = *own;
  }

  return Json{
      {"blockingIssues", text_list_value(text_list_from_value(issues))},
      {"generatedAt", now_millis_text()},
      {"learningCandidates", candidates ? *candidates : Json::array()},
      {"project", project_summary_value(project)},
      {"qualityScore", first_present_or(artifact, {"qualityScore", "score"}, nullptr)},
      {"raw", artifact},
      {"schema", kReviewReportSchema},
      {"sources", Json{{"editor", output_digest(editor)}, {"review", output_digest(review)}}},
      {"suggestedPatches", first_present_or(artifact, {"suggestedPatches", "patches"}, Json::array())},
      {"summary", std::move(summary)},
  };
}

std::string render_torvane_review_report_markdown(const Json& report) {
  const Json* summary_value = find_member(report, "summary");
  std::string summary = summary_value && summary_value->is_string() ? trim_text(summary_value->get<std::string>()) : "";
  const Json* score = find_member(report, "qualityScore");
  const Json* patches = find_member(report, "suggestedPatches");
  const Json* candidates = find_member(report, "learningCandidates");

  std::string text = "# Torvane Review Report\n\n";
  text += markdown_project_line(report);
  text += "\n## Summary\n\n";
  text += summary.empty() ? std::string("No review summary generated.") : summary;
  text += "\n\n## Quality Score\n\n";
  text += markdown_json_block(score ? *score : Json(nullptr));
  text += "\n## Blocking Issues\n\n";
  text += format_list_or_placeholder(text_list_from_value(find_member(report, "blockingIssues")),
                                     "No blocking issues generated.");
  text += "\n## Suggested Patches\n\n";
  text += markdown_json_block(patches ? *patches : Json::array());
  text += "\n## Learning Candidates\n\n";
  text += markdown_json_block(candidates ? *candidates : Json::array());
  return text;
}

}  // namespace zarvo
