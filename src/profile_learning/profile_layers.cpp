// Writing the layer summary into "profile.json".
#include "profile_learning/profile_layers.h"

#include <system_error>

#include "helpers/file_utils.h"
#include "profile_learning/held_account_files.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kPillarTags = 5;
constexpr size_t kToneTitlePatterns = 3;
constexpr size_t kForbiddenGuardrails = 5;

// The value at "outer"/"inner" of the distillation, when every step exists.
const Json* layer_member(const std::optional<Json>& distillation, std::string_view outer, std::string_view inner) {
  if (!distillation) return nullptr;
  const Json* layer = find_member(*distillation, outer);
  return layer ? find_member(*layer, inner) : nullptr;
}

// The first element of a non-empty array when it is a string.
const Json* first_string(const Json* array) {
  if (!array || !array->is_array() || array->empty() || !array->front().is_string()) return nullptr;
  return &array->front();
}

Json string_elements(const Json& array) {
  Json list = Json::array();
  for (const Json& element : array)
    if (element.is_string()) list.push_back(element);
  return list;
}

}  // namespace

std::vector<std::string> guardrail_rule_texts(const Json& guardrails) {
  std::vector<std::string> rules;
  if (!guardrails.is_array()) return rules;
  for (const Json& element : guardrails) {
    const Json* rule = element.is_object() ? find_member(element, "rule") : nullptr;
    if (rule && rule->is_string()) rules.push_back(rule->get<std::string>());
  }
  return rules;
}

Json profile_layer_summary(const ProfileLearningStats& stats, const std::optional<Json>& distillation,
                           const std::string& generated_at) {
  const Json* pillars = layer_member(distillation, "strategyLayer", "contentPillars");
  std::string positioning;
  if (const Json* first = first_string(pillars)) {
    positioning = "以" + first->get<std::string>() + "为核心的创作者";
  } else if (!stats.topic_tags.empty()) {
    positioning = "以#" + stats.topic_tags.front().name + "为主要创作方向的账号";
  } else {
    positioning = "内容创作者";
  }

  const Json* first_value = first_string(layer_member(distillation, "cognitiveLayer", "valuePositions"));
  std::string audience = first_value ? first_value->get<std::string>() : "对相关内容感兴趣的读者";

  Json content_pillars = Json::array();
  if (pillars && pillars->is_array()) {
    content_pillars = string_elements(*pillars);
  } else {
    for (size_t i = 0; i < stats.topic_tags.size() && i < kPillarTags; ++i)
      content_pillars.push_back("#" + stats.topic_tags[i].name);
  }

  Json tone_tags = Json::array();
  const Json* cta_style = layer_member(distillation, "contentLayer", "ctaStyle");
  if (cta_style && cta_style->is_string()) {
    tone_tags.push_back(*cta_style);
    if (!stats.title_patterns.empty()) tone_tags.push_back(stats.title_patterns.front().name);
  } else {
    for (size_t i = 0; i < stats.title_patterns.size() && i < kToneTitlePatterns; ++i)
      tone_tags.push_back(stats.title_patterns[i].name);
  }

  Json forbidden = Json::array();
  const Json* guardrails = distillation ? find_member(*distillation, "guardrails") : nullptr;
  if (guardrails && guardrails->is_array()) {
    for (std::string& rule : guardrail_rule_texts(*guardrails)) forbidden.push_back(std::move(rule));
  } else {
    for (size_t i = 0; i < stats.guardrails.size() && i < kForbiddenGuardrails; ++i)
      forbidden.push_back(stats.guardrails[i]);
  }

  return Json{
      {"audience", audience},
      {"contentPillars", std::move(content_pillars)},
      {"forbiddenTopics", std::move(forbidden)},
      {"positioning", positioning},
      {"profileUpdatedAt", generated_at},
      {"toneTags", std::move(tone_tags)},
  };
}

Status update_account_profile_json(const HeldFolder& account_folder, const ProfileLearningStats& stats,
                                   const std::optional<Json>& distillation, const std::string& generated_at) {
  const fs::path path = "profile.json";
  Json profile = Json::object();
  if (account_entry_exists(account_folder, path)) {
    std::optional<Json> read = read_json_beneath(account_folder, path);
    // The file belongs to the account; one that cannot be read keeps its
    // content rather than being replaced by the six keys alone.
    if (!read) return Error{"profile.json 无法读取，未更新账号档案"};
    profile = std::move(*read);
  }
  if (profile.is_object()) {
    Json summary = profile_layer_summary(stats, distillation, generated_at);
    for (auto& [key, value] : summary.items()) profile[key] = value;
  }
  return write_account_json(account_folder, path, profile);
}

}  // namespace zarvo
