// "writing-style-skill/SKILL.md" in the account folder: a skill (front matter
// with "name" and "description", then instructions) telling the agent how to
// write in the account's style, from the distillation or the statistics.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

Status write_writing_style_skill_md(const HeldFolder& account_folder, const Json& profile,
                                    const ProfileLearningStats& stats, const std::string& generated_at,
                                    const std::optional<Json>& distillation);

std::string writing_style_skill_md(const Json& profile, const ProfileLearningStats& stats,
                                   const std::string& generated_at, const std::optional<Json>& distillation);

// The name with CR, LF, U+2028 and U+2029 made spaces, so it stays on its
// front-matter line and cannot add keys.
std::string front_matter_safe_text(std::string_view text);

}  // namespace zarvo
