// The Markdown documents of a learning run: "data-draft.md" and
// "ai-distillation-task.md" in the "distillation" folder, and
// "learning-summary.md" in the account folder, with the line forms the
// creator profile shares. Each file is replaced whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

Status write_data_draft_md(const HeldFolder& distillation_folder, const Json& profile,
                           const ProfileLearningStats& stats, const std::string& generated_at);
Status write_ai_distillation_task_md(const HeldFolder& distillation_folder, const Json& profile,
                                     const ProfileLearningStats& stats, const std::string& generated_at);
Status write_learning_summary_md(const HeldFolder& account_folder, const Json& profile,
                                 const ProfileLearningStats& stats, const std::string& generated_at);

// The texts of the three documents.
std::string data_draft_md(const Json& profile, const ProfileLearningStats& stats, const std::string& generated_at);
std::string ai_distillation_task_md(const Json& profile, const ProfileLearningStats& stats,
                                    const std::string& generated_at);
std::string learning_summary_md(const Json& profile, const ProfileLearningStats& stats,
                                const std::string& generated_at);

// "- name：count 次，占比 percent%；示例：a / b".
std::string pattern_line(const PatternStat& stat);
// The pattern lines, or "- " + fallback for an empty list.
std::string pattern_block(const std::vector<PatternStat>& stats, const std::string& fallback);
// "- 《title》：赞 n / 藏 n / 评 n".
std::string top_post_line(const AccountPostSample& sample);
// The lines joined with line feeds.
std::string joined_lines(const std::vector<std::string>& lines);
// The same, or the fallback line when there is none.
std::string joined_lines_or(const std::vector<std::string>& lines, std::string_view fallback);

}  // namespace zarvo
