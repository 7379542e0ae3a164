// A user skill that carries host save rules, as a person installs one: its
// folder (the "SKILL.md" and "rules/host-save-validators.json") under the
// user's skill root, and its record in a store. It is session-scoped, so a
// session whose metadata names it in "activeSkills" has it in force.
#pragma once

#include <string>

#include "records/skill_records.h"

namespace zarvo::testing {

// Writes the skill's folder; answers the record to put in the store.
SkillRecord write_save_rules_skill(const std::string& name, const std::string& rules_json);

}  // namespace zarvo::testing
