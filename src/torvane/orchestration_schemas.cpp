// The orchestration's output schemas.
#include "torvane/orchestration_schemas.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

struct Property {
  std::string name;
  Json schema;
  bool required = true;
};

Json text() { return Json{{"type", "string"}}; }
Json integer() { return Json{{"type", "integer"}}; }
Json boolean() { return Json{{"type", "boolean"}}; }
Json one_of(std::initializer_list<const char*> values) {
  Json list = Json::array();
  for (const char* v : values) list.push_back(v);
  return Json{{"type", "string"}, {"enum", std::move(list)}};
}
Json list_of(Json item) { return Json{{"type", "array"}, {"items", std::move(item)}}; }
Json open_array() { return Json{{"type", "array"}}; }
Json open_object() { return Json{{"type", "object"}}; }

// `required` lists the required names in row order, and is left out when no
// property is required.
Json object(std::vector<Property> rows) {
  Json properties = Json::object();
  Json required = Json::array();
  for (Property& row : rows) {
    if (row.required) required.push_back(row.name);
    properties[row.name] = std::move(row.schema);
  }
  Json out{{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) out["required"] = std::move(required);
  return out;
}

Json aspect_ratio() { return one_of({"3:4", "1:1", "4:5"}); }

Json topic_brief() {
  return object({{"topic", text()},
                 {"targetAudience", string_list_schema()},
                 {"userPainPoints", string_list_schema()},
                 {"contentAngle", text()},
                 {"searchKeywords", string_list_schema()},
                 {"titleHooks", string_list_schema()},
                 {"recommendedFormat", one_of({"article_note", "image_text_note", "carousel_guide", "product_seeding",
                                               "experience_story", "checklist"})},
                 {"reason", text()},
                 {"evidenceRefs", string_list_schema(), false}});
}

Json note_architecture() {
  Json section = object({{"id", text()},
                         {"role", text()},
                         {"headline", text()},
                         {"keyMessage", text()},
                         {"suggestedVisual", text(), false}});
  Json image_plan =
      object({{"pageIndex", integer()}, {"purpose", text()}, {"textOverlay", text()}, {"visualDirection", text()}});
  return object({{"format", one_of({"article_note", "image_text_note", "carousel_guide"})},
                 {"openingStrategy", text()},
                 {"sections", list_of(std::move(section))},
                 {"imagePlan", list_of(std::move(image_plan))}});
}

Json copy_package() {
  return object({{"titles", string_list_schema()},
                 {"coverTitle", text()},
                 {"openingHook", text()},
                 {"body", text()},
                 {"cta", text()},
                 {"hashtags", string_list_schema()},
                 {"commentPrompt", text(), false},
                 {"toneNotes", string_list_schema()}});
}

Json visual_brief() {
  Json cover = object({{"objective", text()},
                       {"mainText", text()},
                       {"subText", text(), false},
                       {"visualStyle", text()},
                       {"composition", text()},
                       {"negativePrompt", string_list_schema()}});
  Json image = object({{"index", integer()},
                       {"type", one_of({"ai_image", "photo", "screenshot", "text_card", "comparison", "diagram"})},
                       {"prompt", text(), false},
                       {"overlayText", text(), false},
                       {"sourceRequirement", text(), false},
                       {"aspectRatio", aspect_ratio()}});
  return object({{"cover", std::move(cover)}, {"images", list_of(std::move(image))}});
}

Json image_assets() {
  Json cover = object({{"path", text(), false}, {"prompt", text(), false}, {"usage", one_of({"cover"}), false}});
  Json page = object({{"index", integer()},
                      {"path", text()},
                      {"source", one_of({"generated", "local_asset", "template"})},
                      {"prompt", text(), false},
                      {"overlayText", text(), false}});
  return object({{"coverImage", std::move(cover), false},
                 {"pages", list_of(std::move(page))},
                 {"missingAssets", string_list_schema()}});
}

Json carousel_layout() {
  Json page = object({{"index", integer()},
                      {"role", text()},
                      {"imagePath", text(), false},
                      {"headline", text()},
                      {"bodyText", text(), false},
                      {"layout", one_of({"title_card", "image_with_caption", "split_compare", "checklist", "quote"})}});
  return object({{"aspectRatio", aspect_ratio()}, {"pages", list_of(std::move(page))}});
}

Json compliance_report() {
  return object({{"riskLevel", one_of({"low", "medium", "high"})},
                 {"blockingIssues", string_list_schema()},
                 {"sensitiveTerms", string_list_schema()},
                 {"suggestedRewrites", string_list_schema()},
                 {"approved", boolean()}});
}

Json publish_package() {
  return object({{"titleOptions", string_list_schema()},
                 {"coverOptions", string_list_schema()},
                 {"body", text()},
                 {"hashtags", string_list_schema()},
                 {"checklist", string_list_schema()}});
}

Json review_output() {
  return object({{"qualityScore", open_object()},
                 {"blockingIssues", string_list_schema()},
                 {"suggestedPatches", open_array()},
                 {"learningCandidates", open_array()}});
}

}  // namespace

Json string_list_schema() { return list_of(text()); }

Json torvane_json_schema(std::string_view name) {
  if (name == "XhsTopicBrief") return topic_brief();
  if (name == "XhsNoteArchitecture") return note_architecture();
  if (name == "XhsCopyPackage") return copy_package();
  if (name == "XhsVisualBrief") return visual_brief();
  if (name == "XhsImageAssets") return image_assets();
  if (name == "XhsCarouselLayout") return carousel_layout();
  if (name == "ComplianceReport") return compliance_report();
  if (name == "PublishPackage") return publish_package();
  if (name == "ReviewAgentOutput") return review_output();
  return Json{{"type", "object"}, {"description", std::string(name)}};
}

}  // namespace zarvo
