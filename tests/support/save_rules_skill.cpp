#include "support/save_rules_skill.h"

#include "skills/skill_catalog.h"
#include "support/temp_env.h"

namespace zarvo::testing {

SkillRecord write_save_rules_skill(const std::string& name, const std::string& rules_json) {
  const std::string body = "---\nname: " + name + "\nactivationScope: session\n---\nChecks saved text.";
  write_file(user_skills_root() / name / "SKILL.md", body);
  write_file(user_skills_root() / name / "rules" / "host-save-validators.json", rules_json);
  SkillRecord skill;
  skill.name = name;
  skill.description = name;
  skill.location = "skills://" + name;
  skill.body = body;
  skill.source_scope = "user";
  return skill;
}

}  // namespace zarvo::testing
