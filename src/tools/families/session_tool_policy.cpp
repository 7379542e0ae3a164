// The session tool policy: families, visible tools, direct and deferred
// actions, MCP exposure and the plan fingerprint of one turn.
#include "tools/families/session_tool_policy.h"

#include <algorithm>
#include <set>
#include <utility>

#include "advisors/member_skills.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/chat_records.h"
#include "helpers/text_basics.h"
#include "app_state/session_lookup.h"
#include "skills/skill_context.h"
#include "helpers/runtime_modes.h"
#include "tools/families/direct_action_lists.h"
#include "tools/families/mcp_tool_selection.h"
#include "tools/families/plan_fingerprint.h"
#include "tools/families/policy_metadata.h"
#include "tools/registry/tool_call_bookkeeping.h"

namespace zarvo {

namespace {

constexpr uint64_t kDefaultDirectActions = 48;
constexpr uint64_t kMostDirectActions = 64;

template <class List, class Value>
bool contains(const List& list, const Value& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_visible_tool(std::string_view tool, const std::vector<std::string>& families) {
  if (contains(families, tool)) return true;
  if (tool == "Read" || tool == "List" || tool == "Search") return contains(families, "resource");
  if (tool == "Write" || tool == "Operate") return contains(families, "workflow");
  return false;
}

std::vector<ToolSpec> visible_tool_specs(const std::string& mode, const std::vector<std::string>& families,
                                         bool manuscript_authoring) {
  std::vector<ToolSpec> specs;
  for (std::string_view tool : mode_builtin_tools(parse_runtime_mode(mode))) {
    if (!is_visible_tool(tool, families)) continue;
    auto spec = builtin_tool_spec(tool);
    if (!spec) continue;
    // An artifact being authored gets no shell and no free search.
    if (manuscript_authoring && (tool == "shell" || tool == "tool_search" || tool == "Search")) continue;
    specs.push_back(std::move(*spec));
  }
  return specs;
}

bool names_skill(const Json* metadata, std::string_view skill) {
  for (const std::string& name : metadata_text_list(metadata, "activeSkills"))
    if (text_ascii_lower(name) == skill) return true;
  const Json* state = metadata_member(metadata, "sessionSkillState");
  const Json* active = metadata_member(state, "active");
  if (active == nullptr || !active->is_array()) return false;
  for (const Json& entry : *active) {
    auto name = metadata_text(&entry, "skillName");
    if (name && text_ascii_lower(*name) == skill) return true;
  }
  return false;
}

bool refers_to_assets(const Json* metadata) {
  const Json* refs = metadata_member(metadata, "explicitAssetRefs");
  if (refs == nullptr || !refs->is_array()) return false;
  for (const Json& ref : *refs) {
    if (!ref.is_object()) continue;
    if (ref.contains("assetId")) {
      const Json& id = ref["assetId"];
      if (id.is_string() && !is_blank(id.get_ref<const std::string&>())) return true;
      continue;
    }
    auto it = ref.find("id");
    if (it != ref.end() && it->is_string() && !is_blank(it->get_ref<const std::string&>())) return true;
  }
  return false;
}

// The direct list and its push rule: once an offer finds the list full,
// every later offer fails too.
class DirectActionFill {
 public:
  DirectActionFill(const std::vector<ActionDescriptor>& catalog, uint64_t cap) : catalog_(catalog), cap_(cap) {}

  void raise_cap(uint64_t at_least) { cap_ = std::max(cap_, at_least); }

  void offer(std::string_view name) {
    if (full()) return;
    if (has(name)) return;
    for (const ActionDescriptor& action : catalog_)
      if (action.name == name) {
        direct_.push_back(action);
        return;
      }
  }

  template <class Names>
  void offer_all(const Names& names) {
    for (std::string_view name : names) offer(name);
  }

  void offer_family(std::string_view family) {
    for (const ActionDescriptor& action : catalog_) {
      if (action.namespace_name != family || has(action.name)) continue;
      if (full()) return;
      direct_.push_back(action);
    }
  }

  std::vector<ActionDescriptor> take() { return std::move(direct_); }

 private:
  bool full() {
    if (direct_.size() >= cap_) stopped_ = true;
    return stopped_;
  }
  bool has(std::string_view name) const {
    return std::any_of(direct_.begin(), direct_.end(), [&](const ActionDescriptor& a) { return a.name == name; });
  }

  const std::vector<ActionDescriptor>& catalog_;
  uint64_t cap_;
  bool stopped_ = false;
  std::vector<ActionDescriptor> direct_;
};

std::vector<ActionDescriptor> choose_direct_actions(const std::vector<ActionDescriptor>& catalog, uint64_t cap,
                                                    const std::string& mode, const Json* metadata,
                                                    const std::optional<std::string>& task_intent) {
  std::vector<std::string> families = metadata_text_list(metadata, "directActionFamilies");
  if (families.empty()) families = metadata_text_list(metadata, "allowedActionFamilies");
  const bool mode_default = families.empty();
  if (mode_default) families = action_families_for_mode(mode, task_intent);

  const std::string trimmed_intent = task_intent ? trim_text(*task_intent) : std::string();
  const std::string_view trimmed_mode = trim_view(mode);
  std::span<const std::string_view> priority;
  if (is_command_line_intent(trimmed_intent)) priority = priority_direct_actions();
  else if (trimmed_intent != "image" && trimmed_intent != "video" &&
           (trimmed_mode == "knowledge" || trimmed_mode == "torvane" || trimmed_mode == "team"))
    priority = priority_direct_actions();

  DirectActionFill fill(catalog, cap);
  if (mode_default) {
    fill.raise_cap(priority.size() + core_direct_actions().size());
    if (task_intent)
      if (auto first = intent_first_action(*task_intent)) fill.offer(*first);
    fill.offer_all(core_direct_actions());
  }
  if (names_skill(metadata, "video-director")) fill.offer_all(video_director_actions());
  fill.offer_all(priority);
  if (refers_to_assets(metadata)) fill.offer_all(asset_lookup_actions());
  for (const std::string& family : families) fill.offer_family(family);
  return fill.take();
}

std::vector<std::string> tool_names_of(const std::vector<McpToolDescriptor>& tools) {
  std::vector<std::string> names;
  for (const McpToolDescriptor& tool : tools) names.push_back(tool.callable_name);
  return names;
}

// The deferred actions of the mode a tool search of the session found
// ("directActions" of its metadata) join the direct ones, past the cap: the
// search answered them as callable.
void add_found_actions(std::vector<ActionDescriptor>& direct, const std::vector<ActionDescriptor>& catalog,
                       const Json* metadata) {
  for (const std::string& name : metadata_text_list(metadata, "directActions")) {
    if (std::any_of(direct.begin(), direct.end(), [&](const ActionDescriptor& d) { return d.name == name; })) continue;
    auto found =
        std::find_if(catalog.begin(), catalog.end(), [&](const ActionDescriptor& a) { return a.name == name; });
    if (found != catalog.end()) direct.push_back(*found);
  }
}

bool has_tool_spec(const std::vector<ToolSpec>& specs, std::string_view name) {
  return std::any_of(specs.begin(), specs.end(), [&](const ToolSpec& spec) { return spec.name == name; });
}

}  // namespace

DeferredAction deferred_action_of(const ActionDescriptor& action) {
  DeferredAction out;
  out.name = action.name;
  out.namespace_name = action.namespace_name;
  out.description = action.description;
  for (std::string_view mode : action.runtime_modes) out.runtime_modes.emplace_back(mode);
  out.mutating = action.mutating;
  out.concurrency_safe = action.concurrency_safe;
  return out;
}

std::string normalize_policy_runtime_mode(const std::string& runtime_mode) {
  std::string mode = trim_text(runtime_mode);
  if (mode.empty() || mode == "chat" || mode == "default" || mode == "chatroom") return "team";
  if (mode == "image_generation") return "image-generation";
  return mode;
}

std::vector<std::string> allowed_tools_for_mode(const std::string& runtime_mode, const Json* metadata) {
  const auto base_view = mode_tool_families(parse_runtime_mode(runtime_mode));
  std::vector<std::string> base(base_view.begin(), base_view.end());
  const std::vector<std::string> named =
      tool_families_of_names(metadata_text_list(metadata, "allowedTools"), std::vector<std::string>{});
  if (named.empty()) return base;
  std::vector<std::string> kept;
  for (const std::string& family : named)
    if (contains(base, family)) kept.push_back(family);
  return kept.empty() ? base : kept;
}

SessionToolPolicy build_session_tool_policy(const SessionToolPolicyRequest& request) {
  const Json* metadata = request.session_metadata ? &*request.session_metadata : nullptr;
  SessionToolPolicy policy;
  policy.runtime_mode = normalize_policy_runtime_mode(request.runtime_mode);
  policy.internal_tools =
      request.internal_tools ? *request.internal_tools : allowed_tools_for_mode(request.runtime_mode, metadata);
  const auto& families = policy.internal_tools;
  policy.visible_tools = visible_tool_specs(policy.runtime_mode, families, is_manuscript_artifact_profile(metadata));

  std::vector<ActionDescriptor> catalog;
  if (contains(families, "workflow"))
    catalog = actions_for_runtime_mode(workflow_action_table(), policy.runtime_mode, false);
  if (metadata_text(metadata, "teamEscalation") == "disabled")
    std::erase_if(catalog, [](const ActionDescriptor& action) {
      return starts_with(action.name, "team.") || starts_with(action.name, "torvane.task.");
    });

  const uint64_t cap = request.max_direct_actions
                           ? *request.max_direct_actions
                           : metadata_cap(metadata, "maxDirectActions", kMostDirectActions, kDefaultDirectActions);
  bool explicit_list = false;
  if (!catalog.empty() && cap != 0) {
    const std::vector<std::string> allowed = allowed_operate_actions(metadata);
    if (!allowed.empty()) {
      explicit_list = true;
      for (const ActionDescriptor& action : catalog)
        if (contains(allowed, action.name)) policy.direct_actions.push_back(action);
    } else {
      policy.direct_actions = choose_direct_actions(catalog, cap, policy.runtime_mode, metadata, request.task_intent);
      add_found_actions(policy.direct_actions, catalog, metadata);
    }
  }

  if (!explicit_list) {
    std::set<std::string> namespaces;
    for (const ActionDescriptor& action : catalog) {
      const bool direct = std::any_of(policy.direct_actions.begin(), policy.direct_actions.end(),
                                      [&](const ActionDescriptor& d) { return d.name == action.name; });
      if (direct) continue;
      policy.deferred_actions.push_back(deferred_action_of(action));
      namespaces.emplace(action.namespace_name);
    }
    policy.deferred_namespaces.assign(namespaces.begin(), namespaces.end());
  }

  McpToolSelection mcp = select_direct_mcp_tools(request.mcp_listing, metadata);
  policy.direct_mcp_tools = std::move(mcp.direct);
  policy.deferred_mcp_tools = std::move(mcp.deferred);
  policy.mcp_namespaces = std::move(mcp.namespaces);
  policy.mcp_exposure_mode = std::move(mcp.exposure_mode);

  const Json* discovery = metadata_member(metadata, "deferredDiscovery");
  const bool discovery_off = discovery != nullptr && discovery->is_boolean() && !discovery->get<bool>();
  const bool deferred_operate = !policy.deferred_actions.empty() && has_tool_spec(policy.visible_tools, "Operate");
  if (!discovery_off && (deferred_operate || !policy.deferred_mcp_tools.empty()) &&
      !has_tool_spec(policy.visible_tools, "tool_search"))
    if (auto spec = builtin_tool_spec("tool_search")) policy.visible_tools.push_back(std::move(*spec));

  PlanFingerprintInputs inputs;
  inputs.runtime_mode = policy.runtime_mode;
  inputs.session_id = request.session_id;
  inputs.task_intent = request.task_intent;
  inputs.metadata = metadata;
  inputs.internal_tools = policy.internal_tools;
  inputs.active_skills = request.active_skills;
  for (const ActionDescriptor& action : policy.direct_actions) inputs.direct_action_names.emplace_back(action.name);
  inputs.deferred_namespaces = policy.deferred_namespaces;
  if (request.mcp_listing) inputs.mcp_inventory_fingerprint = request.mcp_listing->fingerprint;
  inputs.direct_mcp_tool_names = tool_names_of(policy.direct_mcp_tools);
  inputs.deferred_mcp_tool_names = tool_names_of(policy.deferred_mcp_tools);
  policy.fingerprint = plan_fingerprint(inputs);

  policy.allowed_write_targets = metadata_text_list(metadata, "allowedWriteTargets");
  if (request.mcp_listing) policy.mcp_inventory_fingerprint = request.mcp_listing->fingerprint;
  return policy;
}

SessionToolPolicy resolve_member_tool_policy(const AppStore& store, const std::string& runtime_mode,
                                             const std::optional<std::string>& session_id,
                                             const std::optional<McpToolListing>& mcp_listing) {
  std::optional<Json> metadata;
  if (session_id)
    if (const ChatSessionRecord* session = find_chat_session(std::as_const(store), *session_id))
      metadata = session->metadata;
  return resolve_member_tool_policy_from(store, runtime_mode, session_id, std::move(metadata), mcp_listing);
}

SessionToolPolicy resolve_member_tool_policy_from(const AppStore& store, const std::string& runtime_mode,
                                                  const std::optional<std::string>& session_id,
                                                  std::optional<Json> metadata,
                                                  const std::optional<McpToolListing>& mcp_listing) {
  const Json& settings = store_settings(store);
  const bool member_session = metadata && metadata_text(&*metadata, "memberSkillRef").value_or("") != "";
  if (member_session && metadata->is_object() && !member_feature_enabled(settings, "memberRuntimeOverlay", true))
    clear_member_skill_metadata(*metadata);
  const Json* effective = metadata ? &*metadata : nullptr;

  const std::vector<std::string> base = allowed_tools_for_mode(runtime_mode, effective);
  const RenderedSkillsPrompt skills =
      render_skills_prompt(store_list<SkillRecord>(store), runtime_mode, metadata, base);

  SessionToolPolicyRequest request;
  request.runtime_mode = runtime_mode;
  for (const auto& skill : skills.selected_entries) request.active_skills.push_back(skill.name);
  request.session_id = session_id;
  request.session_metadata = metadata;
  const bool still_member = effective && metadata_text(effective, "memberSkillRef").value_or("") != "";
  request.internal_tools =
      still_member && !member_feature_enabled(settings, "memberToolPolicy", true) ? base : skills.tool_names;
  if (const Json* intent = metadata_member(effective, "taskIntent"); intent && intent->is_string())
    request.task_intent = intent->get<std::string>();
  request.mcp_listing = mcp_listing;
  return build_session_tool_policy(request);
}

Result<SessionToolPolicy> resolve_tool_policy_locked(const AppState& state, const std::string& runtime_mode,
                                                     const std::optional<std::string>& session_id,
                                                     const std::optional<McpToolListing>& mcp_listing) {
  return with_store(state, [&](const AppStore& store) {
    return resolve_member_tool_policy(store, runtime_mode, session_id, mcp_listing);
  });
}

}  // namespace zarvo
