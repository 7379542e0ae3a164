// The Xiaohongshu note package of a content project.
#include "commands/torvane/xhs_package.h"

#include <array>

#include "commands/torvane/project_outputs.h"
#include "commands/torvane/publish_package.h"
#include "commands/torvane/review_report.h"
#include "commands/torvane/xhs_compliance.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

struct AgentSection {
  std::string_view role_id;
  std::string_view package_key;
  std::string_view source_key;
};

constexpr std::array<AgentSection, 7> kSections{{
    {"topic_agent", "topic", "topic"},
    {"note_architect_agent", "noteArchitecture", "noteArchitecture"},
    {"copy_agent", "copyPackage", "copy"},
    {"visual_director_agent", "visualBrief", "visual"},
    {"image_agent", "imageAssets", "image"},
    {"layout_agent", "carouselLayout", "layout"},
    {"compliance_agent", "complianceReport", "compliance"},
}};

// The copy's list when the copy has the key (whatever it holds), else the
// publish package's.
std::vector<std::string> copy_or_publish_list(const Json& copy, std::string_view copy_key, const Json& package,
                                              std::string_view publish_key) {
  if (const Json* value = find_member(copy, copy_key)) return text_list_from_value(value);
  const Json* publish = find_member(package, "publishPackage");
  return text_list_from_value(publish ? find_member(*publish, publish_key) : nullptr);
}

}  // namespace

Json build_xhs_package(const TorvaneProjectRecord& project) {
  const std::vector<Json> outputs = project_orchestration_outputs(project);
  Json package = Json::object();
  Json sources = Json::object();
  for (const AgentSection& section : kSections) {
    const std::optional<Json> output = find_output_by_role(outputs, section.role_id);
    package[std::string(section.package_key)] = output_artifact(output);
    sources[std::string(section.source_key)] = output_digest(output);
  }
  package["schema"] = kXhsPackageSchema;
  package["project"] = project_summary_value(project);
  package["generatedAt"] = now_millis_text();
  package["publishPackage"] = build_publish_package(project);
  package["reviewReport"] = build_torvane_review_report(project);
  package["sources"] = std::move(sources);
  package["deterministicCompliance"] = check_xhs_compliance(package);
  return package;
}

std::string render_xhs_package_markdown(const Json& package) {
  const Json copy = first_present_or(package, {"copyPackage"}, Json::object());
  const std::optional<std::string> cover = first_nonempty_text(copy, {"coverTitle", "cover_title"});
  const std::optional<std::string> body = first_nonempty_text(copy, {"body", "正文"});

  std::string text = "# Torvane XHS Package\n\n";
  text += markdown_project_line(package);
  text += "\n## Titles\n\n";
  text += format_list_or_placeholder(copy_or_publish_list(copy, "titles", package, "titleOptions"),
                                     "No title options generated.");
  text += "\n## Cover Title\n\n" + cover.value_or("No cover title generated.") + "\n";
  text += "\n## Body\n\n" + body.value_or("No body generated.") + "\n";
  text += "\n## Hashtags\n\n";
  text +=
      format_list_or_placeholder(copy_or_publish_list(copy, "hashtags", package, "hashtags"), "No hashtags generated.");
  text +=
      "\n## Carousel Layout\n\n" + markdown_json_block(first_present_or(package, {"carouselLayout"}, Json::object()));
  text += "\n## Image Assets\n\n" + markdown_json_block(first_present_or(package, {"imageAssets"}, Json::object()));
  text += "\n## Compliance\n\n" + markdown_json_block(first_present_or(package, {"complianceReport"}, Json::object()));
  text += "\n## Deterministic Compliance\n\n" +
          markdown_json_block(first_present_or(package, {"deterministicCompliance"}, Json::object()));
  return text;
}

}  // namespace zarvo
