// The skills section of the runtime prompt and the prompt's size report.
#include "skills/skill_context.h"

#include <algorithm>

#include "helpers/runtime_modes.h"
#include "helpers/text_basics.h"
#include "helpers/tool_family.h"
#include "skills/session_skills.h"
#include "skills/skill_document.h"

namespace zarvo {

namespace {

constexpr std::string_view kNoSkills = "No specialized skills are currently available in this runtime.";

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> pack_tools(std::string_view pack) {
  std::vector<std::string> out;
  auto mode = parse_skill_runtime_mode(pack);
  if (!mode) return out;
  for (std::string_view family : mode_tool_families(*mode)) out.emplace_back(family);
  return out;
}

std::string join_trimmed(const std::vector<SkillRuntimeEntry>& entries,
                         const std::optional<std::string> SkillMetadataRecord::*member) {
  std::vector<std::string> parts;
  for (const SkillRuntimeEntry& entry : entries) {
    const auto& text = entry.metadata.*member;
    if (text && !is_blank(*text)) parts.push_back(trim_text(*text));
  }
  return join_texts(parts, "\n");
}

}  // namespace

std::vector<SkillRuntimeEntry> build_skill_catalog_snapshot(const std::vector<SkillRecord>& skills) {
  std::vector<SkillRuntimeEntry> out;
  out.reserve(skills.size());
  for (const SkillRecord& skill : skills) out.push_back(build_skill_runtime_entry(skill));
  return out;
}

std::optional<SkillRuntimeEntry> find_skill_entry(const std::vector<SkillRecord>& skills, std::string_view name) {
  std::string key = text_ascii_lower(trim_view(name));
  if (key.empty()) return std::nullopt;
  for (const SkillRecord& skill : skills)
    if (text_ascii_lower(skill.name) == key) return build_skill_runtime_entry(skill);
  return std::nullopt;
}

std::string normalize_skill_runtime_mode(std::string_view mode) {
  std::string text = text_ascii_lower(trim_view(mode));
  if (text.empty() || text == "chat" || text == "default" || text == "chatroom") return "team";
  if (text == "image" || text == "image-gen" || text == "image_generate") return "image-generation";
  if (text == "background") return "background-maintenance";
  return text;
}

std::vector<std::string> normalize_tool_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    std::string family = canonical_tool_family(text_ascii_lower(trim_view(name)));
    if (!contains(out, family)) out.push_back(std::move(family));
  }
  return out;
}

bool skill_allows_runtime_mode(const SkillRuntimeEntry& entry, std::string_view mode) {
  if (entry.disabled) return false;
  if (entry.metadata.allowed_runtime_modes.empty()) return true;
  const std::string asked = normalize_skill_runtime_mode(mode);
  for (const std::string& item : normalize_tool_names(entry.metadata.allowed_runtime_modes)) {
    std::string allowed = normalize_skill_runtime_mode(item);
    if (allowed == asked || allowed == "*" || allowed == "all") return true;
  }
  return false;
}

std::vector<std::string> turn_tool_names(const std::vector<std::string>& base,
                                         const std::vector<SkillRuntimeEntry>& selected) {
  std::vector<std::string> tools = normalize_tool_names(base);
  auto keep_if = [&](auto&& keep) { std::erase_if(tools, [&](const std::string& tool) { return !keep(tool); }); };
  for (const SkillRuntimeEntry& entry : selected) {
    const SkillMetadataRecord& m = entry.metadata;
    if (m.allowed_tool_pack && parse_skill_runtime_mode(*m.allowed_tool_pack)) {
      std::vector<std::string> pack = pack_tools(*m.allowed_tool_pack);
      keep_if([&](const std::string& tool) { return contains(pack, tool); });
    }
    if (!m.allowed_tools.empty()) {
      std::vector<std::string> allowed = normalize_tool_names(m.allowed_tools);
      keep_if([&](const std::string& tool) { return contains(allowed, tool); });
    }
    if (!m.blocked_tools.empty()) {
      std::vector<std::string> blocked = normalize_tool_names(m.blocked_tools);
      keep_if([&](const std::string& tool) { return !contains(blocked, tool); });
    }
  }
  return tools;
}

SkillRuntimeModifiers merge_skill_runtime_modifiers(const std::vector<SkillRuntimeEntry>& selected) {
  SkillRuntimeModifiers out;
  out.prompt_prefix = join_trimmed(selected, &SkillMetadataRecord::prompt_prefix);
  out.prompt_suffix = join_trimmed(selected, &SkillMetadataRecord::prompt_suffix);
  out.context_note = join_trimmed(selected, &SkillMetadataRecord::context_note);
  for (const SkillRuntimeEntry& entry : selected) {
    out.names.push_back(entry.name);
    std::string body(text_char_prefix(trim_view(entry.body), entry.metadata.max_prompt_chars.value_or(3200)));
    if (body.empty()) continue;
    if (!out.activated_bodies.empty()) out.activated_bodies += "\n\n";
    out.activated_bodies +=
        "### " + entry.name + " [" + entry.metadata.hook_mode.value_or("inline") + "]\n" + body + "\n";
  }
  return out;
}

SkillContext build_skill_context(const std::vector<SkillRecord>& skills, const std::string& runtime_mode,
                                 const std::optional<Json>& metadata, const std::vector<std::string>& base_tools) {
  SkillContext out;
  out.catalog_entries = build_skill_catalog_snapshot(skills);
  for (const SkillRuntimeEntry& entry : out.catalog_entries)
    if (!entry.metadata.hidden && skill_allows_runtime_mode(entry, runtime_mode)) out.visible_entries.push_back(entry);
  const std::vector<std::string> requested = requested_skill_names(metadata);
  std::vector<std::string> hinted;
  if (metadata && metadata->is_object())
    if (auto hints = metadata->find("taskHints"); hints != metadata->end()) hinted = requested_skill_names(*hints);
  for (const SkillRuntimeEntry& entry : out.catalog_entries) {
    if (!skill_allows_runtime_mode(entry, runtime_mode) || !contains(requested, entry.name)) continue;
    if (normalize_activation_scope(entry.metadata.activation_scope) == "turn" && !contains(hinted, entry.name))
      continue;
    out.selected_entries.push_back(entry);
  }
  out.tool_names = turn_tool_names(base_tools, out.selected_entries);
  SkillRuntimeModifiers merged = merge_skill_runtime_modifiers(out.selected_entries);
  out.prompt_prefix = std::move(merged.prompt_prefix);
  out.prompt_suffix = std::move(merged.prompt_suffix);
  out.context_note = std::move(merged.context_note);
  out.activated_bodies = std::move(merged.activated_bodies);
  out.selected_names = std::move(merged.names);
  out.manual_invocation = contains(base_tools, "workflow") || contains(base_tools, "skill");
  return out;
}

std::string format_skill_activation_hint(const SkillRuntimeEntry& entry) {
  std::string out = "- " + entry.name + ": " + entry.description;
  if (entry.metadata.activation_hint && !is_blank(*entry.metadata.activation_hint))
    out += "\n  Activate when: " + trim_text(*entry.metadata.activation_hint);
  return out;
}

SkillsPromptSection format_skills_prompt_section(const SkillContext& context) {
  SkillsPromptSection out;
  if (context.visible_entries.empty()) {
    out.section = std::string(kNoSkills);
  } else {
    std::vector<std::string> inactive;
    for (const SkillRuntimeEntry& entry : context.visible_entries) {
      const std::string key = text_ascii_lower(entry.name);
      bool selected = std::any_of(context.selected_entries.begin(), context.selected_entries.end(),
                                  [&](const SkillRuntimeEntry& s) { return text_ascii_lower(s.name) == key; });
      if (!selected) inactive.push_back(format_skill_activation_hint(entry));
    }
    const std::string inactive_text = join_texts(inactive, "\n");
    std::vector<std::string> lines;
    lines.emplace_back("You have access to specialized skills in this runtime.");
    if (context.manual_invocation) {
      lines.emplace_back("Keep full skill bodies out of context until they are actually needed.");
      lines.emplace_back(
          "Skills listed later in the activated-skills section are already active. Do not invoke them again unless "
          "activation explicitly failed.");
      lines.emplace_back("Only the inactive skills listed below may need manual invocation.");
      lines.emplace_back(
          "When a task clearly matches one of the inactive skills below, call `Operate(resource=\"skills\", "
          "operation=\"invoke\", input={ \"name\": \"skill-name\" })` to load the full instructions, references, "
          "scripts, and rules into the current session.");
      lines.emplace_back("If the user explicitly names a skill, invoke it before proceeding.");
      if (!context.selected_entries.empty()) {
        std::vector<std::string> names;
        for (const SkillRuntimeEntry& entry : context.selected_entries) names.push_back(entry.name);
        lines.push_back("Already active in this session: " + join_texts(names, ", ") + ".");
      }
      if (!inactive.empty()) {
        lines.emplace_back("");
        lines.emplace_back("Inactive skills available for manual invocation:");
        lines.push_back(inactive_text);
      } else {
        lines.emplace_back("All visible skills for this runtime are already active.");
      }
    } else {
      lines.emplace_back(
          "Manual skill invocation is unavailable here, so only rely on skills that are already active in this "
          "session.");
      lines.emplace_back("");
      lines.emplace_back("Available skills:");
      lines.push_back(inactive_text);
    }
    out.section = join_texts(lines, "\n");
  }
  out.activated_bodies = context.activated_bodies;
  out.prompt_prefix = context.prompt_prefix;
  out.prompt_suffix = context.prompt_suffix;
  out.context_note = context.context_note;
  if (!is_blank(context.activated_bodies))
    out.prompt_text =
        trim_text(out.section) + "\n\nActivated skills for this session:\n" + trim_text(context.activated_bodies);
  else out.prompt_text = trim_text(out.section);
  return out;
}

RenderedSkillsPrompt render_skills_prompt(const std::vector<SkillRecord>& skills, const std::string& runtime_mode,
                                          const std::optional<Json>& metadata,
                                          const std::vector<std::string>& base_tools) {
  SkillContext context = build_skill_context(skills, runtime_mode, metadata, base_tools);
  SkillsPromptSection section = format_skills_prompt_section(context);
  RenderedSkillsPrompt out;
  out.catalog_entries = std::move(context.catalog_entries);
  out.selected_entries = std::move(context.selected_entries);
  out.tool_names = std::move(context.tool_names);
  out.prompt_prefix = std::move(section.prompt_prefix);
  out.prompt_suffix = std::move(section.prompt_suffix);
  out.context_note = std::move(section.context_note);
  out.prompt_text = std::move(section.prompt_text);
  return out;
}

std::vector<std::pair<std::string, std::string>> session_active_skills(const std::vector<SkillRecord>& skills,
                                                                       const std::string& runtime_mode,
                                                                       const std::optional<Json>& metadata) {
  std::vector<std::string> base;
  for (std::string_view family : mode_tool_families(parse_runtime_mode(runtime_mode))) base.emplace_back(family);
  std::vector<std::pair<std::string, std::string>> out;
  for (const SkillRuntimeEntry& entry : render_skills_prompt(skills, runtime_mode, metadata, base).selected_entries)
    out.emplace_back(entry.name, entry.description);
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

RuntimeContextBundleSummary summarize_runtime_context_bundle(const ContextBundleParts& parts) {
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
