// Line builders of the creator profile and the writing-style skill.
#include "profile_learning/distilled_profile_lines.h"

#include <array>
#include <utility>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "profile_learning/learning_documents.h"
#include "profile_learning/learning_text.h"

namespace zarvo {

namespace {

constexpr size_t kCognitiveOpinions = 5;
constexpr size_t kCognitiveValueWords = 8;

// "- " + prefix + item for each string item of the array.
void append_string_items(std::vector<std::string>& lines, const Json* array, const std::string& prefix) {
  if (!array || !array->is_array()) return;
  for (const Json& item : *array)
    if (item.is_string()) lines.push_back("- " + prefix + item.get<std::string>());
}

std::string member_string(const Json& element, std::string_view key, std::string fallback) {
  const Json* value = find_member(element, key);
  return value && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

std::string usage_rate_text(const Json& element) {
  const Json* rate = find_member(element, "usageRate");
  if (!rate || !rate->is_number()) return "0";
  return decimal_text(rate->get<double>());
}

}  // namespace

const Json* distillation_member(const Json& distillation, std::string_view outer, std::string_view inner) {
  const Json* layer = find_member(distillation, outer);
  return layer ? find_member(*layer, inner) : nullptr;
}

std::string distilled_cognitive_lines(const Json& distillation) {
  static const std::array<std::pair<std::string_view, std::string_view>, 4> kLabels{{
      {"核心信念", "coreBeliefs"},
      {"观点张力", "opinionTensions"},
      {"价值立场", "valuePositions"},
      {"思维模式", "thinkingPatterns"},
  }};
  std::vector<std::string> lines;
  for (const auto& [label, key] : kLabels)
    append_string_items(lines, distillation_member(distillation, "cognitiveLayer", key), std::string(label) + "：");
  return joined_lines(lines);
}

std::string distilled_strategy_lines(const Json& distillation) {
  std::vector<std::string> lines;
  append_string_items(lines, distillation_member(distillation, "strategyLayer", "seriesOpportunities"), "系列机会：");
  append_string_items(lines, distillation_member(distillation, "strategyLayer", "ifThenRules"), "If-Then 准则：");
  const Json* rhythm = distillation_member(distillation, "strategyLayer", "postingRhythm");
  if (rhythm && rhythm->is_string() && !is_blank(rhythm->get_ref<const std::string&>()))
    lines.push_back("- 发布节奏：" + rhythm->get<std::string>());
  if (lines.empty()) return "- 暂无 AI 提炼的内容机会。";
  return joined_lines(lines);
}

std::string distilled_guardrail_lines(const Json& distillation) {
  const Json* guardrails = find_member(distillation, "guardrails");
  if (!guardrails || !guardrails->is_array() || guardrails->empty()) return "- 暂无 AI 提炼的创作禁区。";
  std::vector<std::string> lines;
  for (const Json& element : *guardrails) {
    std::string line = "- " + member_string(element, "rule", "");
    std::string evidence = member_string(element, "evidence", "");
    if (!evidence.empty()) line += "（证据：" + evidence + "）";
    lines.push_back(std::move(line));
  }
  return joined_lines(lines);
}

std::string stats_cognitive_lines(const ProfileLearningStats& stats) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < stats.opinion_candidates.size() && i < kCognitiveOpinions; ++i) {
    const OpinionCandidate& candidate = stats.opinion_candidates[i];
    lines.push_back("- 观点候选：" + candidate.sentence + "（来源：《" + candidate.source_title + "》，" +
                    std::to_string(candidate.source_likes) + "赞）");
  }
  if (lines.empty()) lines.push_back("- 暂未提取到足够观点句；先把认知层标记为低置信度。");
  if (!stats.value_words.empty()) {
    std::vector<std::string> words;
    for (size_t i = 0; i < stats.value_words.size() && i < kCognitiveValueWords; ++i)
      words.push_back(stats.value_words[i].name + "(" + std::to_string(stats.value_words[i].count) + ")");
    lines.push_back("- 高频价值词候选：" + join_texts(words, " / "));
  }
  return joined_lines(lines);
}

std::string distilled_formula_lines(const Json& content_layer, FormulaStyle style) {
  std::vector<std::string> lines;
  auto heading_wanted = [&](const Json* array) {
    return array && array->is_array() && (style == FormulaStyle::profile || !array->empty());
  };
  const Json* titles = find_member(content_layer, "titleFormulas");
  if (heading_wanted(titles)) {
    lines.push_back("标题公式：");
    for (const Json& element : *titles) {
      std::string line =
          "- " + member_string(element, "name", "未命名") + "：" + member_string(element, "template", "");
      if (style == FormulaStyle::profile) line += "（使用率 " + usage_rate_text(element) + "）";
      lines.push_back(std::move(line));
    }
  }
  const Json* openings = find_member(content_layer, "openingTemplates");
  if (heading_wanted(openings)) {
    lines.push_back("开头模板：");
    for (const Json& element : *openings)
      lines.push_back("- " + member_string(element, "name", "未命名") + "：" + member_string(element, "template", ""));
  }
  return joined_lines(lines);
}

std::vector<std::string> distilled_body_lines(const Json& distillation, std::string_view prefix) {
  static const std::array<std::pair<std::string_view, std::string_view>, 3> kBodyLines{{
      {"正文骨架：", "bodyStructure"},
      {"CTA 风格：", "ctaStyle"},
      {"标签策略：", "tagStrategy"},
  }};
  std::vector<std::string> lines;
  for (const auto& [label, key] : kBodyLines) {
    const Json* value = distillation_member(distillation, "contentLayer", key);
    if (value && value->is_string() && !is_blank(value->get_ref<const std::string&>()))
      lines.push_back(std::string(prefix) + std::string(label) + value->get<std::string>());
  }
  return lines;
}

std::string top_post_lines(const ProfileLearningStats& stats, size_t limit) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < stats.top_posts.size() && i < limit; ++i) lines.push_back(top_post_line(stats.top_posts[i]));
  return joined_lines(lines);
}

}  // namespace zarvo
