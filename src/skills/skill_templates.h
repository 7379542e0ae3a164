// The first record of a skill the user creates and of a marketplace
// placeholder, each with the "SKILL.md" text of a new skill's defaults.
#pragma once

#include <string>

#include "records/skill_records.h"

namespace zarvo {

// Scope "user"; location "skills://" + the name's folder-safe form.
SkillRecord new_user_skill_record(const std::string& name);
// No scope; location "skills://market/" + the name unchanged.
SkillRecord market_placeholder_skill_record(const std::string& name);

}  // namespace zarvo
