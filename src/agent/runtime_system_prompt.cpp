// Assembly of the runtime system prompt: the warmed shortcut, the gathering
// of its parts, and the four layouts.
#include "agent/runtime_system_prompt.h"

#include <utility>

#include "accounts/brand_account_context.h"
#include "agent/runtime_prompt_texts.h"
#include "agent/runtime_system_prompt_layouts.h"
#include "app_state/app_state.h"
#include "app_state/workspace.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "session/history_messages.h"
#include "session/workspace_tool_paths.h"
#include "skills/skill_context.h"
#include "tools/tool_registry.h"

namespace zarvo {
namespace {

constexpr size_t kMemoryRecallLimit = 8;

// When the block is not blank: two line feeds and the trimmed block.
void append_block(std::string& text, std::string_view block) {
  if (is_blank(block)) return;
  text += "\n\n";
  text += trim_view(block);
}

void prepend_skill_prefix(std::string& text, std::string_view prefix) {
  if (is_blank(prefix)) return;
  text = trim_text(prefix) + "\n\n" + text;
}

std::string joined_parts(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (is_blank(part)) continue;
    if (!out.empty()) out += "\n\n";
    out += part;
  }
  return out;
}

std::string mode_agent_text(const std::string& mode, const std::vector<std::filesystem::path>& dirs) {
  auto with_defaults = [](const std::optional<std::string>& base) {
    return base ? *base + "\n\n" + image_generation_defaults_text() : image_generation_defaults_text();
  };
  if (mode == "torvane")
    return with_defaults(read_prompt_resource_in(dirs, "runtime/agents/torvane/base.txt")) + "\n\n" +
           video_generation_rules_text();
  if (mode == "image-generation")
    return with_defaults(read_prompt_resource_in(dirs, "runtime/agents/image_generation/base.txt"));
  return {};
}

std::string standard_layout(const RuntimePromptParts& p, const std::string& base_template,
                            const std::vector<std::filesystem::path>& dirs) {
  const TurnContext& c = p.context;
  const std::string& r = p.root;
  std::string text = render_prompt_template(base_template, {{"available_tools", c.available_tools},
                                                            {"workspace_root", r},
                                                            {"current_space_root", r},
                                                            {"skills_path", r + "/skills"},
                                                            {"knowledge_path", r + "/knowledge"},
                                                            {"knowledge_redbook_path", r + "/knowledge/redbook"},
                                                            {"knowledge_youtube_path", r + "/knowledge/youtube"},
                                                            {"advisors_path", r + "/advisors"},
                                                            {"manuscripts_path", r + "/manuscripts"},
                                                            {"media_path", r + "/media"},
                                                            {"subjects_path", r + "/assets"},
                                                            {"torvane_path", r + "/torvane"},
                                                            {"torvane_profile_path", r + "/torvane/profile"},
                                                            {"memory_path", r + "/memory"},
                                                            {"project_context", c.context_line},
                                                            {"host_runtime_context", c.host_environment},
                                                            {"skills_section", c.skills_section},
                                                            {"memory_section", p.memory_section.value_or("")},
                                                            {"subjects_section", p.asset_note},
                                                            {"current_date", p.current_date},
                                                            {"current_working_directory", p.working_directory},
                                                            {"pi_documentation", pi_documentation_text()}});
  prepend_skill_prefix(text, c.skill_prompt_prefix);
  append_block(text, mode_agent_text(p.runtime_mode, dirs));
  text += "\n\n" + media_tools_note_text();
  append_block(text, c.subagent_role_overlay);
  if (p.memory_section) append_block(text, *p.memory_section);
  if (p.brand_account_sample) append_block(text, *p.brand_account_sample);
  if (p.runtime_mode == "torvane" && p.torvane_profile)
    text += torvane_profile_block(*p.torvane_profile, c.member_speaker_active);
  text += runtime_tool_note_text() + mcp_line_text() + "\n" + collaboration_rules_text();
  for (const std::string* block : {&c.skill_prompt_suffix, &c.explicit_knowledge_refs, &c.explicit_asset_refs,
                                   &c.active_speaker, &c.active_media_task})
    append_block(text, *block);
  return text;
}

std::string manuscript_editor_layout(const RuntimePromptParts& p, const std::string& editor_template) {
  const TurnContext& c = p.context;
  std::string text = render_prompt_template(editor_template, {{"available_tools", c.available_tools},
                                                              {"project_context", c.context_line},
                                                              {"host_runtime_context", c.host_environment},
                                                              {"skills_section", c.skills_section},
                                                              {"current_date", p.current_date}});
  prepend_skill_prefix(text, c.skill_prompt_prefix);
  for (const std::string* block :
       {&c.subagent_role_overlay, &c.skill_prompt_suffix, &c.explicit_knowledge_refs, &c.explicit_asset_refs})
    append_block(text, *block);
  if (p.brand_account_sample) append_block(text, *p.brand_account_sample);
  append_block(text, c.active_speaker);
  append_block(text, c.active_media_task);
  return text;
}

std::string wander_layout(const RuntimePromptParts& p) {
  const TurnContext& c = p.context;
  std::vector<std::string> parts = {trim_text(c.skill_prompt_prefix),
                                    wander_introduction_text(),
                                    "Runtime context: " + c.context_line,
                                    "Host runtime context:\n" + trim_text(c.host_environment),
                                    trim_text(c.subagent_role_overlay),
                                    media_tools_note_text()};
  if (!is_blank(c.available_tools)) parts.push_back("Available tools:\n" + c.available_tools);
  if (!is_blank(c.skills_section)) parts.push_back("Skill guidance:\n" + trim_text(c.skills_section));
  for (const std::string* block :
       {&c.explicit_knowledge_refs, &c.explicit_asset_refs, &c.active_speaker, &c.active_media_task})
    parts.push_back(trim_text(*block));
  parts.push_back(trim_text(c.skill_prompt_suffix));
  return joined_parts(parts);
}

std::string fallback_layout(const RuntimePromptParts& p) {
  const TurnContext& c = p.context;
  std::string text = fallback_instructions_text(p.runtime_mode) + "Host runtime context: " + c.host_environment + "\n" +
                     collaboration_rules_text();
  append_block(text, c.explicit_knowledge_refs);
  append_block(text, c.explicit_asset_refs);
  if (p.brand_account_sample) append_block(text, *p.brand_account_sample);
  append_block(text, c.active_speaker);
  append_block(text, c.active_media_task);
  return text;
}

RuntimePrompt summarized(const RuntimePromptParts& p, std::string text) {
  const TurnContext& c = p.context;
  RuntimePrompt prompt;
  prompt.summary = summarize_runtime_context_bundle(ContextBundleParts{.runtime_mode = p.runtime_mode,
                                                                       .available_tools = c.available_tools,
                                                                       .active_skill_count = c.active_skill_count,
                                                                       .context_line = c.context_line,
                                                                       .host_environment = c.host_environment,
                                                                       .active_speaker = c.active_speaker,
                                                                       .memory_section = p.memory_section,
                                                                       .asset_note = p.asset_note,
                                                                       .skill_prefix = c.skill_prompt_prefix,
                                                                       .skill_suffix = c.skill_prompt_suffix,
                                                                       .final_prompt = text});
  prompt.system_prompt = std::move(text);
  return prompt;
}

std::optional<RuntimePrompt> warmed_prompt(const AppState& state, const std::string& runtime_mode) {
  if (!state.runtime_warm) return std::nullopt;
  auto found = state.runtime_warm->state.with([&](RuntimeWarmState& warm) -> std::optional<RuntimePrompt> {
    auto it = warm.entries.find(runtime_mode);
    if (it == warm.entries.end() || is_blank(it->second.system_prompt)) return std::nullopt;
    return RuntimePrompt{it->second.system_prompt, it->second.context_bundle};
  });
  return found.ok() ? found.value() : std::nullopt;
}

// The context used when the store cannot be read: the mode's default tools
// and this host, nothing from any session.
TurnContext minimal_turn_context(const std::string& runtime_mode) {
  TurnContext context;
  context.available_tools = runtime_mode_tool_lines(runtime_mode);
  context.context_line = "runtime_mode=" + runtime_mode + "; " + host_context_fields();
  context.host_environment = host_environment_prompt(current_host_environment());
  return context;
}

}  // namespace

std::string pi_documentation_text() {
  return "Zarvo runs as a native C++ desktop program on this machine; its window is a GTK/WebKitGTK shell around the "
         "app's web interface, and the agent runtime, tools and workspace files live in the same process.";
}

std::string asset_library_note(const std::string& root) {
  return "Assets root: " + (root.empty() ? std::string("assets") : root + "/assets") +
         "\nAsset library is available as an on-demand tool, not as a preloaded name list.\n"
         "When the user needs a person, product, scene, prop, brand, model, voice, or visual reference, search the "
         "asset library with `assets.search` or `Search(path=\"assets://\", query=\"...\")` before inventing "
         "details.\n"
         "Use `assets.get` or `Read(path=\"assets://<asset-id>\")` for one selected asset; reference images are "
         "returned as `absoluteImagePaths` and preview URLs.";
}

RuntimePromptParts gather_runtime_prompt_parts(AppState& state, const std::string& runtime_mode,
                                               const std::optional<std::string>& session_id) {
  RuntimePromptParts parts;
  parts.runtime_mode = runtime_mode;
  auto context = turn_context_line(state, session_id, runtime_mode);
  parts.context = context.ok() ? std::move(context).value() : minimal_turn_context(runtime_mode);
  auto root = workspace_root(state);
  parts.root = root.ok() ? root.value().string() : std::string();
  parts.working_directory = parts.root;
  if (session_id) {
    auto working = session_working_directory(state, *session_id);
    if (working.ok() && working.value()) parts.working_directory = working.value()->string();
  }
  parts.asset_note = asset_library_note(parts.root);
  if (runtime_mode != "wander") {
    if (auto memory = memory_summary_section(state, runtime_mode, session_id, kMemoryRecallLimit))
      parts.memory_section = memory->text;
    parts.brand_account_sample = brand_account_sample_context(state);
  }
  if (runtime_mode == "torvane") {
    auto bundle = load_torvane_profile_bundle(state);
    if (bundle.ok()) parts.torvane_profile = std::move(bundle).value();
  }
  parts.current_date = now_millis_text();
  return parts;
}

RuntimePrompt assemble_runtime_prompt(const RuntimePromptParts& parts,
                                      const std::vector<std::filesystem::path>& resource_dirs) {
  const std::string& mode = parts.runtime_mode;
  if (mode == "wander") return summarized(parts, wander_layout(parts));
  if (mode == "manuscript-editor")
    if (auto editor = read_prompt_resource_in(resource_dirs, "runtime/pi/manuscript_editor.txt"))
      return summarized(parts, manuscript_editor_layout(parts, *editor));
  if (auto base = read_prompt_resource_in(resource_dirs, "runtime/pi/system_base.txt"))
    return summarized(parts, standard_layout(parts, *base, resource_dirs));

  // The fallback lists no tools; its report counts the mode's default tools.
  RuntimePrompt prompt;
  prompt.system_prompt = fallback_layout(parts);
  prompt.summary.runtime_mode = mode;
  ContextBundleParts tools_only;
  tools_only.available_tools = runtime_mode_tool_lines(mode);
  prompt.summary.tool_count = summarize_runtime_context_bundle(tools_only).tool_count;
  prompt.summary.final_prompt_chars = static_cast<int64_t>(text_char_count(prompt.system_prompt));
  return prompt;
}

RuntimePrompt build_runtime_system_prompt(AppState& state, const std::string& runtime_mode,
                                          const std::optional<std::string>& session_id, bool skip_warmed) {
  if (!session_id && !skip_warmed)
    if (auto warmed = warmed_prompt(state, runtime_mode)) return std::move(*warmed);
  return assemble_runtime_prompt(gather_runtime_prompt_parts(state, runtime_mode, session_id), prompt_resource_dirs());
}

std::string runtime_system_prompt_text(AppState& state, const std::string& runtime_mode,
                                       const std::optional<std::string>& session_id, bool skip_warmed) {
  return build_runtime_system_prompt(state, runtime_mode, session_id, skip_warmed).system_prompt;
}

}  // namespace zarvo
