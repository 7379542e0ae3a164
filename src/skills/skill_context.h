// The skills of one turn: which skills the runtime mode shows, which are in
// force for the session and turn, the tool families they leave open, the
// skills section of the system prompt; and the report of how large each part
// of the finished prompt is.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_state/runtime_warm_records.h"
#include "json/json_write.h"
#include "records/skill_records.h"
#include "skills/skill_runtime_entry.h"

namespace zarvo {

// The entries of the stored records, in stored order.
std::vector<SkillRuntimeEntry> build_skill_catalog_snapshot(const std::vector<SkillRecord>& skills);
// The first entry whose name equals the trimmed name, ASCII case ignored
// (disabled and hidden ones too); none for a blank name.
std::optional<SkillRuntimeEntry> find_skill_entry(const std::vector<SkillRecord>& skills, std::string_view name);
// Trimmed, ASCII lower-cased; "", "chat", "default", "chatroom" -> "team";
// "image", "image-gen", "image_generate" -> "image-generation";
// "background" -> "background-maintenance".
std::string normalize_skill_runtime_mode(std::string_view mode);
bool skill_allows_runtime_mode(const SkillRuntimeEntry& entry, std::string_view mode);
// Trimmed, lower-cased, mapped to their tool family, first occurrence kept.
std::vector<std::string> normalize_tool_names(const std::vector<std::string>& names);
// The base tools narrowed by each selected entry's pack, allowed and blocked tools.
std::vector<std::string> turn_tool_names(const std::vector<std::string>& base,
                                         const std::vector<SkillRuntimeEntry>& selected);

struct SkillRuntimeModifiers {
  std::string prompt_prefix;
  std::string prompt_suffix;
  std::string context_note;
  std::string activated_bodies;
  std::vector<std::string> names;
};

// Each "### <name> [<hookMode>]" block holds the trimmed body cut to
// `maxPromptChars` characters (3200 when unset).
SkillRuntimeModifiers merge_skill_runtime_modifiers(const std::vector<SkillRuntimeEntry>& selected);

struct SkillContext {
  std::vector<SkillRuntimeEntry> catalog_entries;
  std::vector<SkillRuntimeEntry> visible_entries;
  std::vector<SkillRuntimeEntry> selected_entries;
  std::vector<std::string> tool_names;
  std::string prompt_prefix;
  std::string prompt_suffix;
  std::string context_note;
  std::string activated_bodies;
  std::vector<std::string> selected_names;
  bool manual_invocation = false;
};

// Session-scoped requested skills are in force in every turn; turn-scoped ones
// only when the metadata's "taskHints" name them too. Names match exactly.
SkillContext build_skill_context(const std::vector<SkillRecord>& skills, const std::string& runtime_mode,
                                 const std::optional<Json>& metadata, const std::vector<std::string>& base_tools);

std::string format_skill_activation_hint(const SkillRuntimeEntry& entry);

struct SkillsPromptSection {
  std::string section;
  std::string activated_bodies;
  std::string prompt_prefix;
  std::string prompt_suffix;
  std::string context_note;
  // The section followed by the activated bodies: what the system prompt carries.
  std::string prompt_text;
};

SkillsPromptSection format_skills_prompt_section(const SkillContext& context);

struct RenderedSkillsPrompt {
  std::vector<SkillRuntimeEntry> catalog_entries;
  std::vector<SkillRuntimeEntry> selected_entries;
  std::vector<std::string> tool_names;
  std::string prompt_prefix;
  std::string prompt_suffix;
  std::string context_note;
  std::string prompt_text;
};

RenderedSkillsPrompt render_skills_prompt(const std::vector<SkillRecord>& skills, const std::string& runtime_mode,
                                          const std::optional<Json>& metadata,
                                          const std::vector<std::string>& base_tools);

// Name and description of each skill in force for the mode's base tools.
std::vector<std::pair<std::string, std::string>> session_active_skills(const std::vector<SkillRecord>& skills,
                                                                       const std::string& runtime_mode,
                                                                       const std::optional<Json>& metadata);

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
RuntimeContextBundleSummary summarize_runtime_context_bundle(const ContextBundleParts& parts);

}  // namespace zarvo
