// The publish package of a content project and its two Markdown texts.
#include "commands/torvane/publish_package.h"

#include "commands/torvane/project_outputs.h"
#include "commands/torvane/review_report.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

Json first_present_list(const Json& artifact, std::initializer_list<std::string_view> keys) {
  return text_list_value(text_list_from_value(first_present_member(artifact, keys)));
}

std::string list_section(const Json& package, std::string_view key, std::string_view placeholder) {
  return format_list_or_placeholder(text_list_from_value(find_member(package, key)), placeholder);
}

}  // namespace

Json build_publish_package(const TorvaneProjectRecord& project) {
  const std::optional<Json> output = find_output_by_role(project_orchestration_outputs(project), "publish_agent");
  const Json artifact = output_artifact(output);

  std::string body;
  if (auto text = first_nonempty_text(artifact, {"body", "caption", "postBody", "正文", "copy"})) {
    body = *text;
  } else if (auto summary = output ? json_non_empty_string(*output, "summary") : std::nullopt) {
    body = *summary;
  } else if (const Json* text_artifact = output ? find_member(*output, "artifact") : nullptr;
             text_artifact && text_artifact->is_string()) {
    body = trim_text(text_artifact->get_ref<const std::string&>());
  }

  return Json{
      {"body", std::move(body)},
      {"checklist", first_present_list(artifact, {"checklist"})},
      {"coverOptions", first_present_list(artifact, {"coverOptions", "coverCopy", "cover", "cover_options"})},
      {"generatedAt", now_millis_text()},
      {"hashtags", first_present_list(artifact, {"hashtags", "tags"})},
      {"project", project_summary_value(project)},
      {"raw", artifact},
      {"schema", kPublishPackageSchema},
      {"source", output_digest(output)},
      {"titleOptions", first_present_list(artifact, {"titleOptions", "titles", "title_options"})},
  };
}

std::string render_publish_package_markdown(const Json& package) {
  const Json* body_value = find_member(package, "body");
  const std::string body = body_value && body_value->is_string() ? trim_text(body_value->get<std::string>()) : "";
  std::string text = "# Torvane Publish Package\n\n";
  text += markdown_project_line(package);
  text += "\n## Titles\n\n" + list_section(package, "titleOptions", "No title options generated.");
  text += "\n## Cover Copy\n\n" + list_section(package, "coverOptions", "No cover copy generated.");
  text += "\n## Body\n\n" + (body.empty() ? std::string("No body generated.") : body) + "\n";
  text += "\n## Hashtags\n\n" + list_section(package, "hashtags", "No hashtags generated.");
  text += "\n## Checklist\n\n" + list_section(package, "checklist", "No checklist generated.");
  return text;
}

std::string render_cover_brief_markdown(const Json& package) {
  const Json* project = find_member(package, "project");
  const Json* platform = project ? find_member(*project, "platform") : nullptr;
  std::string text = "# Torvane Cover Brief\n\n";
  const std::string shown = platform && platform->is_string() ? platform->get<std::string>() : std::string("auto");
  text += "Platform: " + shown + "\n";
  text += "\n## Primary Title Candidates\n\n" + list_section(package, "titleOptions", "No title options generated.");
  text += "\n## Cover Text Candidates\n\n" + list_section(package, "coverOptions", "No cover copy generated.");
  text +=
      "\n## Visual Direction\n\nUse the creator profile, platform fit, and selected title to generate a clean cover "
      "image. Keep text legible on mobile.\n";
  return text;
}

}  // namespace zarvo
