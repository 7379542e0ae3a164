// The turn context pass and its blocks.
#include "agent/turn_context.h"

#include <utility>

#include "advisors/member_skills.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/text_paths.h"
#include "media/active_media_task_context.h"
#include "records/chat_records.h"
#include "skills/skill_context.h"
#include "tools/tool_registry.h"

namespace zarvo {
namespace {

constexpr size_t kRefElementsExamined = 12;

const Json* member_of(const Json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

// A string member trimmed, or none when absent, not a string or blank.
std::optional<std::string> text_field(const Json* object, std::string_view key) {
  return object ? json_non_empty_string(*object, key) : std::nullopt;
}

std::string text_or_empty(const Json* object, std::string_view key) { return text_field(object, key).value_or(""); }

// A string member exactly as written.
std::optional<std::string> raw_string(const Json* object, std::string_view key) {
  const Json* value = member_of(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool is_true(const Json* object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

const Json* session_metadata(const AppStore& store, const std::optional<std::string>& session_id) {
  if (!session_id) return nullptr;
  for (const ChatSessionRecord& session : store_list<ChatSessionRecord>(std::as_const(store)))
    if (session.id == *session_id) return session.metadata ? &*session.metadata : nullptr;
  return nullptr;
}

std::string join_lines(const std::vector<std::string>& lines) { return join_texts(lines, "\n"); }

const Json* nonempty_array(const Json* metadata, std::string_view key) {
  const Json* value = member_of(metadata, key);
  return value && value->is_array() && !value->empty() ? value : nullptr;
}

}  // namespace

std::string host_context_fields() {
  HostEnvironment host = current_host_environment();
  return "host_os=" + host.host_os + "; path_style=" + host.path_style + "; path_separator=" + host.path_separator +
         "; shell_hint=" + host.shell_hint + "; exe_suffix=" + host.exe_suffix + "; line_ending=" + host.line_ending;
}

std::optional<Json> member_runtime_overlay(const Json& settings, const Json* metadata) {
  if (!metadata || !metadata->is_object() || !text_field(metadata, "memberSkillRef")) return std::nullopt;
  if (member_feature_enabled(settings, "memberRuntimeOverlay", true)) return std::nullopt;
  Json replacement = *metadata;
  clear_member_skill_metadata(replacement);
  return replacement;
}

bool member_speaker_active(const Json* metadata) {
  const Json* speaker = member_of(metadata, "activeSpeaker");
  if (speaker && speaker->is_object()) {
    const Json* type = member_of(speaker, "type");
    if (type && *type == "member") return true;
  }
  const Json* mode = member_of(metadata, "memberMentionMode");
  return mode && *mode == "single-turn";
}

std::string active_speaker_context_block(const Json* metadata, const std::vector<AdvisorRecord>& advisors) {
  const Json* speaker = member_of(metadata, "activeSpeaker");
  if (speaker && !speaker->is_object()) speaker = nullptr;
  std::optional<std::string> member_id = raw_string(speaker, "speakerId");
  if (!member_id) member_id = raw_string(speaker, "memberId");
  if (!member_id) member_id = text_field(metadata, "advisorId");
  if (!member_id && text_field(metadata, "contextType") == "advisor-discussion")
    member_id = text_field(metadata, "contextId");
  if (!member_id || is_blank(*member_id)) return {};

  const AdvisorRecord* advisor = nullptr;
  for (const AdvisorRecord& record : advisors)
    if (record.id == *member_id) {
      advisor = &record;
      break;
    }
  auto advisor_text = [&](const std::string AdvisorRecord::*member) -> std::optional<std::string> {
    if (!advisor || is_blank(advisor->*member)) return std::nullopt;
    return trim_text(advisor->*member);
  };

  std::string name = text_field(speaker, "displayName")
                         .value_or(advisor && !advisor->name.empty() ? advisor->name : std::string("成员"));
  std::string persona =
      text_field(speaker, "personality")
          .value_or(advisor_text(&AdvisorRecord::personality).value_or("保持该成员在团队中的专业视角。"));
  std::string system_prompt = text_field(speaker, "systemPrompt")
                                  .value_or(advisor_text(&AdvisorRecord::system_prompt)
                                                .value_or("以该成员身份回答，优先结合绑定知识库，不确定时明确说明。"));
  std::string skill_ref = text_field(metadata, "memberSkillRef")
                              .value_or(advisor && advisor->member_skill_ref ? *advisor->member_skill_ref : "(none)");
  std::string knowledge_root = "advisors/" + path_to_slug(*member_id) + "/knowledge";

  return join_lines({
      "ActiveSpeakerProfile:",
      "- type: member",
      "- You are currently answering as: " + name + " (" + *member_id + ")",
      "- Member skill ref: " + skill_ref,
      "- This single turn must use this member's role, voice, priorities, and decision style. Do not answer as "
      "Zarvo, a generic assistant, or another member.",
      "- This section has higher priority than Zarvo Soul.md when both are present.",
      "",
      "Member persona:",
      truncate_with_ellipsis(persona, 1800),
      "",
      "Member system prompt:",
      truncate_with_ellipsis(system_prompt, 3000),
      "",
      "Advisor knowledge retrieval:",
      "- Advisor knowledge root: " + knowledge_root,
      "- This turn is bound to a single advisor knowledge scope.",
      "- Before making advisor-specific claims, prefer `List(path=\"knowledge://\")`, `Search(path=\"knowledge://\", "
      "query=\"...\")`, or `Read(path=\"knowledge://...\")` to inspect this advisor's files.",
      "- Suggested order: `List(path=\"knowledge://\")` -> `Search(path=\"knowledge://\", query=\"...\")` -> "
      "`Read(path=\"knowledge://...\")`.",
      "- If a tool call supports `advisorId`, use `" + *member_id +
          "` explicitly when the session context alone may be ambiguous.",
      "- Do not answer as if you know the advisor's source materials unless you actually inspected them with tools "
      "or the user already provided them in chat.",
  });
}

std::string explicit_asset_refs_block(const Json* metadata) {
  const Json* refs = nonempty_array(metadata, "explicitAssetRefs");
  if (!refs) return {};
  std::vector<std::string> lines = {
      "ExplicitAssetReferences:",
      "- The user explicitly mentioned the following asset library items with `@` in this turn.",
      "- Treat these references as resolved selections, not ambiguous natural-language names.",
      "- Do not ask whether the asset exists. Use `assets.get` or `Read(path=\"assets://<asset-id>\")` to load "
      "details before making asset-dependent claims or media.",
      "- Keep this reference context internal; do not print this section back to the user."};
  size_t accepted = 0;
  for (size_t i = 0; i < refs->size() && i < kRefElementsExamined; ++i) {
    const Json* element = &(*refs)[i];
    const Json* id = member_of(element, "assetId");
    if (!id) id = member_of(element, "id");
    std::optional<std::string> id_text = id ? json_self_text(*id) : std::nullopt;
    if (!id_text) continue;
    const Json* name = member_of(element, "name");
    if (!name) name = member_of(element, "title");
    std::string name_text = (name ? json_self_text(*name) : std::nullopt).value_or("未命名资产");
    lines.push_back(std::to_string(++accepted) + ". name: " + name_text + "; id: " + *id_text);
  }
  return accepted == 0 ? std::string() : join_lines(lines);
}

std::string explicit_knowledge_refs_block(const Json* metadata) {
  const Json* refs = nonempty_array(metadata, "explicitKnowledgeRefs");
  if (!refs) return {};
  std::vector<std::string> lines = {
      "ExplicitKnowledgeReferences:",
      "- The user explicitly mentioned the following knowledge library items with `#` in this turn.",
      "- Treat these references as high-priority context anchors.",
      "- `primaryPath` is the best local path to inspect first. For note/video captures, it is usually a material "
      "folder; list it first, then read `meta.json` and any transcript/content/description files you find there.",
      "- For document sources, `rootPath` is the document source root; search/read files under that root before "
      "making detailed factual claims.",
      "- If a referenced item cannot be inspected, say so instead of inventing details."};
  for (size_t i = 0; i < refs->size() && i < kRefElementsExamined; ++i) {
    const Json* element = &(*refs)[i];
    std::string title = text_or_empty(element, "title");
    if (title.empty()) title = "未命名内容";
    std::string folder = text_or_empty(element, "folderPath");
    std::string root = text_or_empty(element, "rootPath");
    std::string url = text_or_empty(element, "sourceUrl");
    std::string summary = text_or_empty(element, "summary");
    lines.push_back(std::to_string(i + 1) + ". title: " + title + "; id: " + text_or_empty(element, "knowledgeId") +
                    "; kind: " + text_or_empty(element, "sourceKind"));
    if (!folder.empty() || !root.empty()) {
      lines.push_back("   primaryPath: " + (root.empty() ? folder : root));
      lines.push_back("   contentFolderPath: " + folder + "; rootPath: " + root);
    }
    if (!url.empty()) lines.push_back("   sourceUrl: " + url);
    if (!summary.empty()) lines.push_back("   summary: " + truncate_with_ellipsis(summary, 900));
  }
  return join_lines(lines);
}

std::string subagent_role_overlay_block(const Json* metadata) {
  if (!is_true(metadata, "isSubagentSession")) return {};
  const Json* allowed = member_of(metadata, "allowedTools");
  std::vector<std::string> lines = {
      "## Subagent Role Overlay",
      "You are a child runtime inside this app. Stay strictly inside this role and only produce the work this role "
      "owns.",
      "- roleId: " + text_field(metadata, "roleId").value_or("subagent"),
      "- purpose: " + text_or_empty(metadata, "subagentRolePurpose"),
      "- handoffContract: " + text_or_empty(metadata, "subagentRoleHandoffContract"),
      "- outputSchema: " + text_or_empty(metadata, "subagentRoleOutputSchema"),
      "- allowedTools: " + (allowed ? json_compact_text(*allowed) : std::string("[]"))};
  if (std::string directive = text_or_empty(metadata, "subagentRoleDirective"); !directive.empty()) {
    lines.push_back("Role directive:");
    lines.push_back(directive);
  }
  if (std::string patch = text_or_empty(metadata, "subagentSystemPromptPatch"); !patch.empty()) {
    lines.push_back("Additional child-runtime constraints:");
    lines.push_back(patch);
  }
  lines.push_back("Return strict JSON only with fields summary, artifact, handoff, risks, issues, approved.");
  lines.push_back(
      "Do not claim files, images, videos, or records were created unless a tool result or prior output confirms it.");
  return join_lines(lines);
}

TurnContext turn_context_in_store(const AppStore& store, const std::optional<std::string>& session_id,
                                  const std::string& runtime_mode) {
  const Json* stored = session_metadata(store, session_id);
  std::optional<Json> overlay = member_runtime_overlay(store_settings(store), stored);
  const Json* metadata = overlay ? &*overlay : stored;

  std::vector<std::string> allowed = allowed_tools_for_mode(runtime_mode, metadata);
  std::optional<Json> skill_metadata;
  if (metadata) skill_metadata = *metadata;
  SkillContext skills = build_skill_context(store_list<SkillRecord>(store), runtime_mode, skill_metadata, allowed);
  SkillsPromptSection section = format_skills_prompt_section(skills);

  std::string line = "runtime_mode=" + runtime_mode + "; " + host_context_fields();
  if (!skills.selected_names.empty()) line += "; active_skills=" + join_texts(skills.selected_names, ",");
  if (!is_blank(section.context_note)) line += "; skill_context=" + trim_text(section.context_note);
  if (is_true(metadata, "isSubagentSession"))
    if (auto role = text_field(metadata, "roleId")) line += "; subagent_role=" + *role;

  TurnContext context;
  context.available_tools = session_tool_lines(store, runtime_mode, session_id);
  context.context_line = std::move(line);
  context.skills_section = std::move(section.prompt_text);
  context.skill_prompt_prefix = std::move(section.prompt_prefix);
  context.skill_prompt_suffix = std::move(section.prompt_suffix);
  context.active_speaker = active_speaker_context_block(metadata, store_list<AdvisorRecord>(store));
  context.explicit_knowledge_refs = explicit_knowledge_refs_block(metadata);
  context.explicit_asset_refs = explicit_asset_refs_block(metadata);
  context.active_media_task = render_active_media_task_context(store, session_id);
  context.host_environment = host_environment_prompt(current_host_environment());
  context.active_skill_count = skills.selected_entries.size();
  context.member_speaker_active = member_speaker_active(metadata);
  context.subagent_role_overlay = subagent_role_overlay_block(metadata);
  return context;
}

Result<TurnContext> turn_context_line(AppState& state, const std::optional<std::string>& session_id,
                                      const std::string& runtime_mode) {
  return with_store(state,
                    [&](const AppStore& store) { return turn_context_in_store(store, session_id, runtime_mode); });
}

}  // namespace zarvo
