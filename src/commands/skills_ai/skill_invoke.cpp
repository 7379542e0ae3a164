// "skills:invoke": activating one named skill for the turn or the session.
#include <optional>

#include "app_state/store_access.h"
#include "session/chat_session_context.h"
#include "commands/skills_ai/skills_ai_channels.h"
#include "app_state/diagnostics_metrics.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"
#include "app_state/session_lookup.h"
#include "skills/session_skills.h"
#include "skills/skill_context.h"
#include "skills/skill_document.h"

namespace zarvo {

namespace {

struct SkillInvocationRequest {
  std::optional<Json> context;
  std::string name;
  std::optional<std::string> session_id;
  std::optional<std::string> runtime_mode;
};

struct SkillInvocationResult {
  std::string name;
  std::string description;
  std::string activation_scope;
  std::string runtime_mode;
  std::vector<std::string> activated_names;
  std::optional<Json> context;
  bool persisted = false;
};

struct ResolvedSkill {
  SkillRuntimeEntry entry;
  std::string runtime_mode;
};

Result<ResolvedSkill> resolve_invoked_skill(const AppState& state, const std::optional<std::string>& session_id,
                                            const std::optional<std::string>& runtime_mode, const std::string& name) {
  ZARVO_TRY_ASSIGN(auto found, with_store(state, [&](const AppStore& store) -> std::optional<ResolvedSkill> {
                     std::string mode =
                         session_id ? session_context_type(store, *session_id) : runtime_mode.value_or("default");
                     auto entry = find_skill_entry(store_list<SkillRecord>(store), name);
                     if (!entry) return std::nullopt;
                     return ResolvedSkill{std::move(*entry), normalize_skill_runtime_mode(mode)};
                   }));
  if (!found) return Error{"技能不存在: " + name, ErrorKind::NotFound};
  return std::move(*found);
}

Result<std::vector<std::string>> persist_skill_invocation(AppState& state, const std::string& session_id,
                                                          const std::string& name) {
  ZARVO_TRY_ASSIGN(
      auto names, change_store(state, [&](AppStore& store) -> StoreChange<std::optional<std::vector<std::string>>> {
        ChatSessionRecord* session = find_chat_session(store, session_id);
        if (!session) return {std::nullopt, false};
        return {activate_skills_in_session(*session, {name}, SkillActivationSource::kExplicit, "skills.invoke"), true};
      }));
  if (!names) return Error{"session not found: " + session_id, ErrorKind::NotFound};
  return std::move(*names);
}

Result<SkillInvocationResult> invoke_skill(AppState& state, SkillInvocationRequest request) {
  std::string name = trim_text(request.name);
  if (name.empty()) return Error{"技能名称不能为空"};
  ZARVO_TRY_ASSIGN(ResolvedSkill resolved,
                   resolve_invoked_skill(state, request.session_id, request.runtime_mode, name));
  const SkillRuntimeEntry& entry = resolved.entry;
  if (entry.disabled) return Error{"技能已禁用: " + entry.name};
  if (!skill_allows_runtime_mode(entry, resolved.runtime_mode))
    return Error{"技能 `" + entry.name + "` 不允许在 runtime mode `" + resolved.runtime_mode + "` 中激活"};
  SkillInvocationResult out;
  out.name = entry.name;
  out.description = entry.description;
  out.activation_scope = normalize_activation_scope(entry.metadata.activation_scope);
  out.runtime_mode = resolved.runtime_mode;
  out.activated_names = {entry.name};
  if (out.activation_scope == "session" && request.session_id) {
    ZARVO_TRY_ASSIGN(out.activated_names, persist_skill_invocation(state, *request.session_id, entry.name));
    out.persisted = true;
  }
  out.context = std::move(request.context);
  return out;
}

}  // namespace

Result<Json> skills_invoke(AppState& state, const Json& payload) {
  const unsigned __int128 started = now_millis_u128();
  SkillInvocationRequest request;
  auto name = first_payload_text(payload, {"name", "skill"});
  if (!name) return Error{"技能名称不能为空"};
  request.name = *name;
  request.session_id = json_non_empty_string(payload, "sessionId");
  request.runtime_mode = json_non_empty_string(payload, "runtimeMode");
  if (const Json* context = find_member(payload, "context")) request.context = *context;
  const std::optional<std::string> session_id = request.session_id;
  const bool had_context = request.context.has_value();
  ZARVO_TRY_ASSIGN(SkillInvocationResult result, invoke_skill(state, std::move(request)));

  const int64_t now = now_millis();
  const int64_t elapsed = now - static_cast<int64_t>(started) > 0 ? now - static_cast<int64_t>(started) : 0;
  SkillInvocationMetric metric;
  metric.session_id = session_id;
  metric.runtime_mode = result.runtime_mode;
  metric.skill_name = result.name;
  metric.activation_scope = result.activation_scope;
  metric.persisted_to_session = result.persisted;
  metric.active_skill_count = static_cast<int64_t>(result.activated_names.size());
  metric.elapsed_ms = elapsed;
  metric.created_at = now;
  (void)record_skill_invocation_metric(state, std::move(metric));
  log_timing(state, "skills", "skills:invoke:" + result.name, "skills:invoke", started,
             "runtimeMode=" + result.runtime_mode + " activationScope=" + result.activation_scope +
                 " activeSkills=" + std::to_string(result.activated_names.size()) +
                 " persistedToSession=" + (result.persisted ? "true" : "false"));

  Json reply = Json::object();
  reply["success"] = true;
  reply["action"] = "invoke";
  reply["name"] = result.name;
  reply["description"] = result.description;
  reply["activationScope"] = result.activation_scope;
  reply["persistedToSession"] = result.persisted;
  reply["runtimeMode"] = result.runtime_mode;
  reply["sessionId"] = session_id ? Json(*session_id) : Json(nullptr);
  reply["activeSkills"] = result.activated_names;
  reply["invocationContext"] = had_context && result.context ? *result.context : Json(nullptr);
  reply["activationTransition"] = Json{{"kind", "skillActivation"},
                                       {"continueWithUpdatedContext", true},
                                       {"suppressActivationNarration", true},
                                       {"doNotRepeatInvocation", true},
                                       {"activatedSkillNames", Json::array({result.name})}};
  return reply;
}

}  // namespace zarvo
