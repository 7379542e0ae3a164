// Building and writing the account's writing-style skill.
#include "profile_learning/writing_style_skill.h"

#include <array>
#include <utility>
#include <vector>

#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "profile_learning/distilled_profile_lines.h"
#include "profile_learning/learning_documents.h"
#include "profile_learning/learning_text.h"

namespace zarvo {

namespace {

std::string content_layer_section(const ProfileLearningStats& stats, const std::optional<Json>& distillation) {
  if (!distillation) {
    std::vector<std::string> lines = stats.style_rules;
    lines.insert(lines.end(), stats.body_structure.begin(), stats.body_structure.end());
    lines.insert(lines.end(), stats.media_advice.begin(), stats.media_advice.end());
    return joined_lines_or(lines, "- 暂未形成稳定内容层。");
  }
  std::vector<std::string> lines;
  const Json* layer = find_member(*distillation, "contentLayer");
  if (layer) {
    std::string formulas = distilled_formula_lines(*layer, FormulaStyle::skill);
    if (!formulas.empty()) lines.push_back(std::move(formulas));
  }
  for (std::string& line : distilled_body_lines(*distillation, "")) lines.push_back(std::move(line));
  return joined_lines_or(lines, "- 暂无 AI 提炼的内容层规范。");
}

std::string contrast_section(const ProfileLearningStats& stats, const std::optional<Json>& distillation) {
  constexpr std::string_view kDifference =
      "关键区别：普通版只有主题，本账号风格版需要沿用历史内容支柱、标题模式和证据表达。";
  if (distillation) {
    auto example = [&](std::string_view key) {
      return opt_json_trimmed_string(distillation_member(*distillation, "contrastExamples", key));
    };
    std::optional<std::string> style_title = example("accountStyleTitle");
    std::optional<std::string> style_opening = example("accountStyleOpening");
    if (!find_member(*distillation, "contrastExamples") || (!style_title && !style_opening))
      return "- 暂无 AI 提炼的对比示例。";
    const std::string missing = "（未提供）";
    return joined_lines({
        "普通版：",
        "标题：" + example("genericTitle").value_or(missing),
        "开头：" + example("genericOpening").value_or(missing),
        "",
        "本账号风格版：",
        "标题：" + style_title.value_or(missing),
        "开头：" + style_opening.value_or(missing),
        "",
        std::string(kDifference),
    });
  }
  std::string topic = stats.topic_tags.empty() ? "一个历史高频主题" : stats.topic_tags.front().name;
  std::string pattern = stats.title_patterns.empty() ? "清晰具体" : stats.title_patterns.front().name;
  return joined_lines({
      "普通版：",
      "标题：关于" + topic + "的一些想法",
      "开头：今天聊聊这个话题，希望对你有帮助。",
      "",
      "本账号风格版：",
      "标题：用「" + pattern + "」重新包装 " + topic + " 的具体问题",
      "开头：先给出一个明确判断或真实场景，再展开原因和步骤。",
      "",
      std::string(kDifference),
  });
}

}  // namespace

std::string front_matter_safe_text(std::string_view text) {
  std::string out = replace_all(text, "\r", " ");
  out = replace_all(out, "\n", " ");
  out = replace_all(out, "\u2028", " ");
  return replace_all(out, "\u2029", " ");
}

std::string writing_style_skill_md(const Json& profile, const ProfileLearningStats& stats,
                                   const std::string& generated_at, const std::optional<Json>& distillation) {
  std::string name = account_display_name(profile);
  std::string safe_name = front_matter_safe_text(name);
  std::vector<std::pair<std::string, std::string>> sections{
      {"## 认知层", distillation ? distilled_cognitive_lines(*distillation) : stats_cognitive_lines(stats)},
      {"## 策略层", distillation ? distilled_strategy_lines(*distillation)
                                 : joined_lines_or(stats.topic_opportunities, "- 继续导入更多历史内容后生成策略层。")},
      {"## 内容层", content_layer_section(stats, distillation)},
      {"## 创作禁区", distillation ? distilled_guardrail_lines(*distillation)
                                   : joined_lines_or(stats.guardrails, "- 不编造账号历史，不夸大未经证实的数据表现。")},
      {"## 对比示例", contrast_section(stats, distillation)},
  };
  std::vector<std::string> lines{
      "---",
      "name: " + safe_name + "-账号写作风格",
      "description: >",
      "  基于 @" + safe_name +
          " 的历史内容提炼而成。当前空间绑定该账号时，用于选题、标题、正文、脚本、改稿和 Torvane 运营。",
      "---",
      "",
      "# 账号写作风格技能：@" + name,
      "",
      "更新时间：" + generated_at,
      "",
      "## 使用说明",
      "",
      "当用户要求为当前空间创作内容时：",
      "1. 先查认知层：这个话题是否符合账号长期立场和价值词。",
      "2. 再查策略层：匹配内容支柱、系列机会和可复用选题方向。",
      "3. 最后查内容层：选择标题模式、开头模板、正文结构和视觉表达。",
      "4. 输出前检查创作禁区，不要编造账号没有表达过的经历或数据。",
      "",
      "## 适用范围",
      "- 平台：" + profile_text(profile, "platform").value_or(""),
      "- 这是用户自己的账号风格，不是外部对标博主风格。",
      "- 当用户明确要求临时模仿外部风格时，需要说明会偏离当前账号档案。",
  };
  for (auto& [heading, text] : sections) {
    lines.push_back("");
    lines.push_back(heading);
    lines.push_back(std::move(text));
  }
  for (const char* line : {"", "## 自检清单", "- 是否引用了当前账号的内容支柱？",
                           "- 标题是否符合历史标题模式，而不是泛泛标题？", "- 正文是否遵守历史长度、结构和语气？",
                           "- 是否避免了创作禁区？", "- 如果样本没有覆盖该方向，是否标注了不确定性？"})
    lines.push_back(line);
  return joined_lines(lines) + "\n";
}

Status write_writing_style_skill_md(const HeldFolder& account_folder, const Json& profile,
                                    const ProfileLearningStats& stats, const std::string& generated_at,
                                    const std::optional<Json>& distillation) {
  return account_folder.write_file(std::filesystem::path("writing-style-skill") / "SKILL.md",
                                   writing_style_skill_md(profile, stats, generated_at, distillation));
}

}  // namespace zarvo
