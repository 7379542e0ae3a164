// The skills of one turn as the runtime prompt uses them: which skills the
// turn activates, the skills section of the system prompt, and the report of
// how large each part of the finished prompt is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/runtime_warm_records.h"
#include "json/json_write.h"
#include "skills/skill_records.h"

namespace zarvo {

struct ActivatedSkill {
  std::string name;
  std::string body;
};

struct SkillContext {
  std::vector<ActivatedSkill> active_skills;
  std::string prompt_prefix;
  std::string prompt_suffix;
  std::string context_note;
};

// Skill activation is not built yet: no skill is activated. Store lock held.
SkillContext build_skill_context(const std::vector<SkillRecord>& skills, const std::string& runtime_mode,
                                 const Json* metadata, const std::vector<std::string>& allowed_tools);

struct SkillsPromptSection {
  std::string section;
  std::string prompt_prefix;
  std::string prompt_suffix;
  std::string context_note;
};

SkillsPromptSection format_skills_prompt_section(const SkillContext& context);

struct ContextBundleParts {
  std::string runtime_mode;
  std::string available_tools;
  size_t active_skill_count = 0;
  std::string context_line;
  std::string host_environment;
  std::string active_speaker;
  std::optional<std::string> memory_section;
  std::string asset_note;
  std::string skill_prefix;
  std::string skill_suffix;
  std::string final_prompt;
};

// toolCount counts the non-blank lines of the tools text; the other counts
// are characters (Unicode scalar values) of the texts as given.
RuntimeContextBundleSummary build_context_bundle_summary(const ContextBundleParts& parts);

}  // namespace zarvo
