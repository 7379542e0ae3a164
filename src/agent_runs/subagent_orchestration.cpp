// The in-process team run of a runtime task and the readers of its result.
#include "agent_runs/subagent_orchestration.h"

#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_paths.h"
#include "llm_transport/one_shot.h"
#include "agent_runs/task_runtime.h"
#include "agent_runs/team_roles.h"

namespace zarvo {
namespace {

Json copied_or(const Json& parsed, std::string_view key, Json fallback) {
  const Json* value = find_member(parsed, key);
  return value ? *value : std::move(fallback);
}

Json text_or_null(const Json& parsed, std::string_view key) {
  auto text = json_non_empty_string(parsed, key);
  return text ? Json(*text) : Json(nullptr);
}

std::string compact_or_empty_list(const Json& value) {
  try {
    return json_compact_text(value);
  } catch (const std::exception&) {
    return "[]";
  }
}

}  // namespace

std::vector<std::string> orchestration_roles_for_route(const Json& route) { return recommended_role_for_intent(route); }

Json parsed_answer_or_fallback(const std::string& raw_answer) {
  if (auto parsed = extract_json_from_text(raw_answer)) return *parsed;
  return Json{{"summary", raw_answer}, {"artifact", ""}, {"handoff", ""}, {"risks", Json::array()}};
}

Json role_output_from_answer(const std::string& role_id, const Json& parsed, const std::string& raw_answer) {
  auto summary = json_non_empty_string(parsed, "summary");
  const Json* learning = find_member(parsed, "learningCandidates");
  if (!learning) learning = find_member(parsed, "learning_candidates");
  return Json{
      {"roleId", role_id},
      {"summary", summary ? *summary : raw_answer},
      {"artifact", text_or_null(parsed, "artifact")},
      {"handoff", text_or_null(parsed, "handoff")},
      {"risks", copied_or(parsed, "risks", Json::array())},
      {"issues", copied_or(parsed, "issues", Json::array())},
      {"learningCandidates", learning ? *learning : Json::array()},
      {"approved", copied_or(parsed, "approved", true)},
  };
}

Result<Json> run_subagent_orchestration(const AppState& app, const Json& settings, const std::string& runtime_mode,
                                        const std::string& task_id, const std::optional<std::string>& owner_session_id,
                                        const IntentRoute& route, const std::string& request_text,
                                        const OrchestrationCancelCheck& cancelled) {
  auto tmpl = read_prompt_resource(kSubagentOrchestratorPrompt);
  if (!tmpl) return Json{{"outputs", Json::array()}, {"promptSection", kOrchestrationPromptUnavailable}};

  const Json route_json = record_to_value(route);
  const std::string capabilities = compact_or_empty_list(Json(route.required_capabilities));
  Json outputs = Json::array();
  for (const std::string& role_id : orchestration_roles_for_route(route_json)) {
    if (cancelled && cancelled()) return Error{std::string(kOrchestrationCancelled)};
    emit_runtime_subagent_started(app, task_id, owner_session_id, role_id, runtime_mode, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt);
    const RuntimeSubagentRoleSpec role = builtin_role_definition(role_id);
    const std::string system_text =
        render_prompt_template(*tmpl, {{"role_id", role.role_id},
                                       {"role_purpose", role.purpose},
                                       {"role_handoff", role.handoff_contract},
                                       {"role_output_schema", role.output_schema},
                                       {"role_directive", role.system_prompt},
                                       {"runtime_mode", runtime_mode},
                                       {"task_id", task_id},
                                       {"intent", route.intent},
                                       {"goal", route.goal},
                                       {"required_capabilities", capabilities},
                                       {"previous_outputs_json", json_compact_text(outputs)}});
    const std::string user_text = "用户请求：" + request_text + "\n任务目标：" + route.goal;
    auto answer = complete_json_for_mode(settings, std::nullopt, system_text, user_text, true);
    if (!answer) return Error{answer.error()};
    outputs.push_back(role_output_from_answer(role.role_id, parsed_answer_or_fallback(*answer), *answer));
  }
  return Json{{"outputs", std::move(outputs)}, {"promptSection", kOrchestrationCompleted}};
}

bool review_requires_repair(const std::optional<Json>& result) {
  if (!result || !result->is_object()) return false;
  const Json* outputs = find_member(*result, "outputs");
  if (!outputs || !outputs->is_array()) return false;
  for (const Json& output : *outputs) {
    const Json* role = find_member(output, "roleId");
    if (!role || !role->is_string()) continue;
    const std::string& id = role->get_ref<const std::string&>();
    if (id != "reviewer" && id != "review_agent") continue;
    const Json* approved = find_member(output, "approved");
    if (approved && approved->is_boolean() && !approved->get<bool>()) return true;
    const Json* issues = find_member(output, "issues");
    return issues && issues->is_array() && !issues->empty();
  }
  return false;
}

void append_role_sections(std::string& out, const Json& outputs) {
  if (!outputs.is_array()) return;
  for (const Json& output : outputs) {
    auto role = json_non_empty_string(output, "roleId");
    if (!role) continue;
    out += "## " + *role + "\n\n";
    if (auto artifact = json_non_empty_string(output, "artifact")) out += *artifact;
    else if (auto summary = json_non_empty_string(output, "summary")) out += *summary;
    out += "\n\n";
  }
}

}  // namespace zarvo
