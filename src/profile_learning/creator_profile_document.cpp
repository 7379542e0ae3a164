// Building and writing the creator profile document.
#include "profile_learning/creator_profile_document.h"

#include <array>
#include <utility>
#include <vector>

#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "profile_learning/distilled_profile_lines.h"
#include "profile_learning/learning_documents.h"
#include "profile_learning/learning_text.h"

namespace zarvo {

namespace {

constexpr std::string_view kManualHeading = "## 人工修订";
constexpr size_t kProfileTopPosts = 8;

std::string or_fallback(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : std::move(text);
}

std::string positioning_section(const Json& profile) {
  std::vector<std::string> lines;
  if (auto bio = profile_text(profile, "bio")) lines.push_back("- 账号简介：" + *bio);
  if (auto positioning = profile_text(profile, "positioning")) lines.push_back("- 定位：" + *positioning);
  return joined_lines_or(lines, "- 暂未形成稳定定位，建议导入更多历史内容后再次学习。");
}

std::string pillars_section(const ProfileLearningStats& stats, const std::optional<Json>& distillation) {
  if (!distillation) return pattern_block(stats.topic_tags, "暂未识别稳定内容支柱。");
  const Json* layer = find_member(*distillation, "strategyLayer");
  const Json* pillars = layer && !layer->is_null() ? find_member(*layer, "contentPillars") : nullptr;
  if (!pillars || !pillars->is_array() || pillars->empty()) return "- 暂未识别稳定内容支柱。";
  std::vector<std::string> lines;
  for (const Json& item : *pillars)
    if (item.is_string()) lines.push_back("- " + item.get<std::string>());
  return joined_lines(lines);
}

std::string formulas_section(const ProfileLearningStats& stats, const std::optional<Json>& distillation) {
  if (distillation) {
    const Json* layer = find_member(*distillation, "contentLayer");
    std::string lines = layer && !layer->is_null() ? distilled_formula_lines(*layer, FormulaStyle::profile) : "";
    return or_fallback(std::move(lines), "- 暂无 AI 提炼的标题与开头公式。");
  }
  std::vector<std::string> lines;
  if (!stats.title_patterns.empty()) {
    lines.push_back("标题模式：");
    lines.push_back(pattern_block(stats.title_patterns, ""));
  }
  if (!stats.opening_patterns.empty()) {
    lines.push_back("开头模式：");
    lines.push_back(pattern_block(stats.opening_patterns, ""));
  }
  return joined_lines_or(lines, "- 历史标题和正文不足，暂未形成稳定公式。");
}

std::string body_section(const ProfileLearningStats& stats, const std::optional<Json>& distillation) {
  if (distillation) return joined_lines_or(distilled_body_lines(*distillation, "- "), "- 暂无 AI 提炼的正文骨架。");
  std::vector<std::string> lines = stats.body_structure;
  lines.insert(lines.end(), stats.style_rules.begin(), stats.style_rules.end());
  return joined_lines_or(lines, "- 历史内容不足，暂未形成稳定正文结构。");
}

std::string limitations_section(const ProfileLearningStats& stats, const std::optional<Json>& distillation) {
  if (distillation) {
    const Json* limits = find_member(*distillation, "limitations");
    if (!limits || !limits->is_array() || limits->empty()) return "- 暂无 AI 提炼的局限性分析。";
    std::vector<std::string> lines;
    for (const Json& item : *limits)
      if (item.is_string()) lines.push_back("- " + item.get<std::string>());
    return joined_lines(lines);
  }
  return joined_lines_or(stats.limitations, "- 样本质量足够支撑当前初步创作档案。");
}

}  // namespace

std::string creator_profile_manual_part(const std::optional<std::string>& earlier) {
  if (earlier) {
    size_t at = earlier->find(kManualHeading);
    if (at != std::string::npos) {
      // The part starts with its heading, so trimming takes only what trails.
      std::string part(trim_view(std::string_view(*earlier).substr(at)));
      part.push_back('\n');
      return part;
    }
  }
  return "## 人工修订\n\n";
}

std::string creator_profile_md(const Json& profile, const ProfileLearningStats& stats, const std::string& generated_at,
                               const std::optional<Json>& distillation, const std::optional<std::string>& earlier) {
  std::string name = account_display_name(profile);
  std::vector<std::pair<std::string, std::string>> sections{
      {"## 账号定位", positioning_section(profile)},
      {"## 认知层", distillation ? distilled_cognitive_lines(*distillation) : stats_cognitive_lines(stats)},
      {"## 内容支柱", pillars_section(stats, distillation)},
      {"## 历史高表现内容", or_fallback(top_post_lines(stats, kProfileTopPosts), "- 暂无可排序的高表现内容。")},
      {"## 标题与开头公式", formulas_section(stats, distillation)},
      {"## 正文结构与语气", body_section(stats, distillation)},
      {"## 视觉/视频风格", joined_lines_or(stats.media_advice, "- 素材信息不足，暂未形成稳定视觉偏好。")},
      {"## 创作禁区", distillation ? distilled_guardrail_lines(*distillation)
                                   : joined_lines_or(stats.guardrails, "- 暂无自动识别的禁区，建议人工补充。")},
      {"## 下一步内容机会", distillation
                                ? distilled_strategy_lines(*distillation)
                                : joined_lines_or(stats.topic_opportunities, "- 继续导入更多历史内容后生成。")},
      {"## 局限性", limitations_section(stats, distillation)},
  };
  std::vector<std::string> lines{
      "<!-- zarvo:auto:start account-profile -->",
      "更新时间：" + generated_at,
      "",
      "## 基础信息",
      "- 平台：" + profile_text(profile, "platform").value_or(""),
      "- 账号：" + name,
      "- 账号 ID：" + profile_text(profile, "platformUserId").value_or(""),
      "- 主页：" + profile_text(profile, "homepageUrl").value_or(""),
      "- 已导入历史内容：" + std::to_string(stats.post_count) + " 条",
      "- 证据包：distillation/evidence-pack.json",
      "- 质量报告：distillation/quality-report.json",
  };
  for (auto& [heading, text] : sections) {
    lines.push_back("");
    lines.push_back(heading);
    lines.push_back(std::move(text));
  }
  lines.push_back("<!-- zarvo:auto:end account-profile -->");
  std::string automatic = joined_lines(lines) + "\n";
  return "# 创作档案：@" + name + "\n\n" + automatic + "\n" + creator_profile_manual_part(earlier);
}

Status write_creator_profile_md(const HeldFolder& account_folder, const Json& profile,
                                const ProfileLearningStats& stats, const std::string& generated_at,
                                const std::optional<Json>& distillation) {
  std::optional<std::string> earlier;
  if (auto text = account_folder.read_file("CreatorProfile.md", kMaxReadFileBytes);
      text.ok() && *text && is_valid_utf8(**text))
    earlier = std::move(**text);
  return account_folder.write_file("CreatorProfile.md",
                                   creator_profile_md(profile, stats, generated_at, distillation, earlier));
}

}  // namespace zarvo
