// The skills a turn runs with and the tool families left to it once each
// active skill's tool pack, allowed and blocked tools are applied. Skill
// activation is not part of this build: no skill is active and the families
// stay as given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "skills/skill_records.h"

namespace zarvo {

struct SkillsPromptContext {
  std::vector<SkillRecord> active_skills;
  std::vector<std::string> allowed_tool_families;
};

// Pure.
SkillsPromptContext render_skills_prompt(const std::vector<SkillRecord>& skills, const std::string& runtime_mode,
                                         const std::optional<Json>& session_metadata,
                                         const std::vector<std::string>& tool_families);

}  // namespace zarvo
