// The skills section of the runtime prompt and the prompt's size report.
#include "skills/skill_context.h"

#include "helpers/text_basics.h"

namespace zarvo {

SkillContext build_skill_context(const std::vector<SkillRecord>&, const std::string&, const Json*,
                                 const std::vector<std::string>&) {
  return {};
}

SkillsPromptSection format_skills_prompt_section(const SkillContext& context) {
  SkillsPromptSection out{.section = {},
                          .prompt_prefix = context.prompt_prefix,
                          .prompt_suffix = context.prompt_suffix,
                          .context_note = context.context_note};
  if (context.active_skills.empty()) {
    out.section = "No specialized skills are currently available in this runtime.";
    return out;
  }
  out.section = "Active skills:";
  for (const ActivatedSkill& skill : context.active_skills) {
    out.section += "\n\n### " + skill.name;
    if (!is_blank(skill.body)) out.section += "\n" + trim_text(skill.body);
  }
  return out;
}

namespace {

int64_t non_blank_line_count(std::string_view text) {
  int64_t count = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!is_blank(text.substr(start, end - start))) ++count;
    start = end + 1;
  }
  return count;
}

int64_t chars(std::string_view text) { return static_cast<int64_t>(text_char_count(text)); }

}  // namespace

RuntimeContextBundleSummary build_context_bundle_summary(const ContextBundleParts& parts) {
  return RuntimeContextBundleSummary{
      .runtime_mode = parts.runtime_mode,
      .tool_count = non_blank_line_count(parts.available_tools),
      .active_skill_count = static_cast<int64_t>(parts.active_skill_count),
      .project_context_chars = chars(parts.context_line),
      .host_context_chars = chars(parts.host_environment),
      .advisor_context_chars = chars(parts.active_speaker),
      .memory_chars = parts.memory_section ? chars(*parts.memory_section) : 0,
      .subjects_chars = chars(parts.asset_note),
      .prompt_prefix_chars = chars(parts.skill_prefix),
      .prompt_suffix_chars = chars(parts.skill_suffix),
      .final_prompt_chars = chars(parts.final_prompt),
  };
}

}  // namespace zarvo
