// The media plan of a content project.
#include "commands/torvane/media_plan.h"

#include <charconv>

#include "commands/torvane/project_outputs.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"

namespace zarvo {

namespace {

std::optional<double> number_member(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<double> entry_duration(const Json& element) {
  for (std::string_view key : {"duration", "durationSeconds", "seconds"}) {
    if (auto seconds = number_member(element, key)) return *seconds < 0 ? 0.0 : *seconds;
  }
  // A present "startAt" (or "endAt") decides even when it holds no number.
  const Json* start = first_present_member(element, {"startAt", "start"});
  const Json* end = first_present_member(element, {"endAt", "end"});
  if (!start || !end || !start->is_number() || !end->is_number()) return std::nullopt;
  const double from = start->get<double>();
  const double to = end->get<double>();
  if (!(from < to)) return std::nullopt;
  return to - from;
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

void append_entries(const Json* list, std::vector<RoughCutEntry>& entries) {
  if (!list || !list->is_array()) return;
  for (const Json& element : *list) {
    auto path = first_nonempty_text(element, {"path", "absolutePath", "absolute_path", "filePath", "file", "source",
                                              "src", "url"});
    // A path comes from a model's artifact: a line feed in it would add
    // lines of its own to the concat list, so one holding any control
    // character is no clip.
    if (!path || has_control_character(*path)) continue;
    entries.push_back(RoughCutEntry{std::move(*path), entry_duration(element)});
  }
}

}  // namespace

Json build_media_plan(const TorvaneProjectRecord& project) {
  const std::vector<Json> outputs = project_orchestration_outputs(project);
  const Json media = output_artifact(find_output_by_role(outputs, "media_agent"));
  Json summary = project_summary_value(project);
  summary["artifactPath"] = text_or_null(project.artifact_path);
  return Json{
      {"generatedAt", now_millis_text()},
      {"matchedAssets", first_present_or(media, {"matchedAssets"}, Json::array())},
      {"mediaPlan", media},
      {"missingAssets", first_present_or(media, {"missingAssets"}, Json::array())},
      {"productionRisks", first_present_or(media, {"productionRisks"}, Json::array())},
      {"project", std::move(summary)},
      {"schema", kMediaPlanSchema},
      {"sections", Json{{"media", output_digest(find_output_by_role(outputs, "media_agent"))},
                        {"publish", output_digest(find_output_by_role(outputs, "publish_agent"))},
                        {"script", output_digest(find_output_by_role(outputs, "script_agent"))},
                        {"storyboard", output_digest(find_output_by_role(outputs, "storyboard_agent"))}}},
      {"timelinePlan", first_present_or(media, {"timelinePlan", "timeline"}, Json::array())},
  };
}

std::vector<RoughCutEntry> collect_rough_cut_entries(const Json& plan) {
  std::vector<RoughCutEntry> entries;
  append_entries(find_member(plan, "timelinePlan"), entries);
  append_entries(find_member(plan, "matchedAssets"), entries);
  return entries;
}

std::string build_ffconcat_text(const std::vector<RoughCutEntry>& entries) {
  std::string text = "ffconcat version 1.0\n";
  for (const RoughCutEntry& entry : entries) {
    text += "file '" + replace_all(replace_all(entry.path, "\\", "\\\\"), "'", "'\\''") + "'\n";
    if (entry.duration && *entry.duration > 0) {
      // Fixed notation of the largest double takes 309 digits before the point.
      char buffer[400];
      auto written = std::to_chars(buffer, buffer + sizeof buffer, *entry.duration, std::chars_format::fixed, 3);
      text += "duration " + std::string(buffer, written.ptr) + "\n";
    }
  }
  return text;
}

std::string build_media_plan_readme(std::string_view project_id, size_t entry_count) {
  std::string text = "# Torvane Media Plan\n\nProject: `" + std::string(project_id) + "`\n\n";
  text += "- `media-plan.json`: structured Torvane media plan export.\n";
  text +=
      "- `rough-cut.ffconcat`: ffmpeg concat input generated from matched timeline assets when paths are "
      "available.\n\n";
  if (entry_count > 0) {
    text += "Preview command:\n\n```bash\nffmpeg -safe 0 -f concat -i rough-cut.ffconcat -c copy rough-cut.mp4\n```\n";
  } else {
    text +=
        "No concrete media file paths were found in the current MediaPlan. Ask Media Agent to match local assets "
        "before rendering a rough cut.\n";
  }
  return text;
}

}  // namespace zarvo
