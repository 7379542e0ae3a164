// The turn's skills context: none active yet.
#include "skills/skills_prompt.h"

namespace zarvo {

SkillsPromptContext render_skills_prompt(const std::vector<SkillRecord>&, const std::string&,
                                         const std::optional<Json>&, const std::vector<std::string>& tool_families) {
  return SkillsPromptContext{{}, tool_families};
}

}  // namespace zarvo
