// The writing-style skill every space keeps in its workspace
// ("skills/writing-style/SKILL.md"): the default rules until the space's
// style onboarding writes its own, never written over what stands there.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace zarvo {

struct AppState;

inline constexpr std::string_view kWritingStyleSkillName = "writing-style";

// "无法解析当前空间 writing-style 技能路径".
std::string_view writing_style_skill_path_error();

// Rebuilds the runtime prompts of the modes the skill serves (wander,
// torvane, team) once a skill was written; start-up installs it, since the
// prompts are built by a higher tier. Without one nothing is rebuilt.
using WritingStylePromptWarmup = void (*)(AppState& state);
void install_writing_style_prompt_warmup(WritingStylePromptWarmup warmup);

// After the app wrote the writing-style skill's file with `text`: the catalog
// reloaded (knowing the skill as the app's) and the prompts rebuilt, their
// failures ignored.
void refresh_after_writing_style_skill(AppState& state, const std::filesystem::path& skill_file, std::string_view text);

// Writes the default document when nothing stands at the skill's path; true
// when it did, false when something was there.
Result<bool> ensure_space_writing_style_skill(AppState& state);

}  // namespace zarvo
