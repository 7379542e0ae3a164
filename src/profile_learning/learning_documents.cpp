// The learning run's data draft, distillation brief and summary.
#include "profile_learning/learning_documents.h"

#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "profile_learning/learning_text.h"

namespace zarvo {

namespace {

constexpr size_t kDraftTopPosts = 10;

std::string opinion_line(const OpinionCandidate& candidate) {
  return "- [" + candidate.match_type + "] " + candidate.sentence + " \u2014 《" + candidate.source_title + "》(" +
         std::to_string(candidate.source_likes) + "赞)";
}

}  // namespace

std::string joined_lines(const std::vector<std::string>& lines) { return join_texts(lines, "\n"); }

std::string joined_lines_or(const std::vector<std::string>& lines, std::string_view fallback) {
  return lines.empty() ? std::string(fallback) : joined_lines(lines);
}

std::string pattern_line(const PatternStat& stat) {
  std::string line =
      "- " + stat.name + "：" + std::to_string(stat.count) + " 次，占比 " + decimal_text(stat.percent) + "%";
  if (!stat.examples.empty()) line += "；示例：" + join_texts(stat.examples, " / ");
  return line;
}

std::string pattern_block(const std::vector<PatternStat>& stats, const std::string& fallback) {
  if (stats.empty()) return "- " + fallback;
  std::vector<std::string> lines;
  for (const PatternStat& stat : stats) lines.push_back(pattern_line(stat));
  return joined_lines(lines);
}

std::string top_post_line(const AccountPostSample& sample) {
  std::string title = is_blank(sample.title) ? "未命名内容" : sample.title;
  return "- 《" + title + "》：赞 " + std::to_string(sample.stats.likes) + " / 藏 " +
         std::to_string(sample.stats.collects) + " / 评 " + std::to_string(sample.stats.comments);
}

std::string data_draft_md(const Json& profile, const ProfileLearningStats& stats, const std::string& generated_at) {
  std::vector<std::string> lines{
      "# @" + account_display_name(profile) + " 数据底稿",
      "",
      "生成时间：" + generated_at,
      "来源类型：用户自己的运营账号",
      "",
      "## 基础统计",
      "- 已导入内容：" + std::to_string(stats.post_count) + " 条",
      "- 正文完整内容：" + std::to_string(stats.content_complete_count) + " 条",
      "",
      "## 内容支柱",
      pattern_block(stats.topic_tags, "暂无稳定内容支柱。"),
      "",
      "## 标题模式",
      pattern_block(stats.title_patterns, "暂无稳定标题模式。"),
      "",
      "## 开头模式",
      pattern_block(stats.opening_patterns, "暂无稳定开头模式。"),
      "",
      "## CTA 模式",
      pattern_block(stats.cta_patterns, "较少使用显式 CTA。"),
      "",
      "## 观点句候选",
  };
  for (const OpinionCandidate& candidate : stats.opinion_candidates) lines.push_back(opinion_line(candidate));
  if (stats.opinion_candidates.empty()) lines.push_back("- 暂无。");
  lines.push_back("");
  lines.push_back("## TOP 内容");
  for (size_t i = 0; i < stats.top_posts.size() && i < kDraftTopPosts; ++i)
    lines.push_back(top_post_line(stats.top_posts[i]));
  return joined_lines(lines);
}

std::string ai_distillation_task_md(const Json& profile, const ProfileLearningStats& stats,
                                    const std::string& generated_at) {
  std::vector<std::string> lines{
      "# AI 蒸馏任务：@" + account_display_name(profile),
      "",
      "生成时间：" + generated_at,
      "模式：B \u2014 用户自己的账号提炼",
      "",
      "## 任务",
      "",
      "请基于 `evidence-pack.json`、`stats.json` 和 `data-draft.md`，提炼这个账号的长期创作资产。不要编造没有证据的经历、观点或数据。",
      "",
      "## 必须输出的判断",
      "",
      "1. 认知层：核心信念、观点张力、价值立场、与读者的关系。",
      "2. 策略层：内容支柱、系列化机会、发布/互动习惯、运营 If-Then 准则。",
      "3. 内容层：标题公式、开头模板、正文骨架、CTA、标签、视觉/视频偏好。",
      "4. 创作禁区：至少 3 条，每条必须说明证据或缺失证据。",
      "5. 对比示例：普通版 vs 本账号风格版，说明关键区别。",
      "6. 记忆候选：只保留稳定、跨任务有价值的信息。",
      "",
      "## 当前自动分析摘要",
      "",
      "- 样本数：" + std::to_string(stats.post_count) + " 条",
      "- 正文完整：" + std::to_string(stats.content_complete_count) + " 条",
      std::string("- Runtime 可用：") + (ready_for_runtime(stats) ? "true" : "false"),
      "",
      "## 自检标准",
      "",
      "- 所有结论都应能追溯到证据内容。",
      "- 标题公式必须有历史标题作为示例。",
      "- 禁区不能写成通用建议。",
      "- 超出样本范围的方向必须标注不确定。",
  };
  return joined_lines(lines) + "\n";
}

std::string learning_summary_md(const Json& profile, const ProfileLearningStats& stats,
                                const std::string& generated_at) {
  std::vector<std::string> lines{
      "# 账号学习摘要",
      "",
      "账号：@" + account_display_name(profile),
      "更新时间：" + generated_at,
      "已导入历史内容：" + std::to_string(stats.post_count) + " 条",
      "",
      "## 当前结论",
      stats.style_rules.empty() ? std::string("- 历史内容不足，暂未形成稳定结论。") : joined_lines(stats.style_rules),
      "",
      "## 证据与质量",
      "- 数据底稿：`distillation/data-draft.md`",
      "- 证据包：`distillation/evidence-pack.json`",
      "- 质量报告：`distillation/quality-report.json`",
      "",
      "## 记忆同步",
      "见 `memory-candidates.json`。系统会把稳定、可复用、跨任务有价值的信息同步到长期记忆，并保留候选来源便于复查。",
  };
  return joined_lines(lines) + "\n";
}

Status write_data_draft_md(const HeldFolder& distillation_folder, const Json& profile,
                           const ProfileLearningStats& stats, const std::string& generated_at) {
  return distillation_folder.write_file("data-draft.md", data_draft_md(profile, stats, generated_at));
}

Status write_ai_distillation_task_md(const HeldFolder& distillation_folder, const Json& profile,
                                     const ProfileLearningStats& stats, const std::string& generated_at) {
  return distillation_folder.write_file("ai-distillation-task.md",
                                        ai_distillation_task_md(profile, stats, generated_at));
}

Status write_learning_summary_md(const HeldFolder& account_folder, const Json& profile,
                                 const ProfileLearningStats& stats, const std::string& generated_at) {
  return account_folder.write_file("learning-summary.md", learning_summary_md(profile, stats, generated_at));
}

}  // namespace zarvo
