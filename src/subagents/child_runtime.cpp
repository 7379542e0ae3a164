// A subagent child's prompt, generation, output and log lines.
#include "subagents/child_runtime.h"

#include <utility>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/runtime_chat_request.h"
#include "core/error_output.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "json/json_optional.h"
#include "logging/host_log.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace {

std::string string_member(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string count_text(size_t count) { return std::to_string(count); }

}  // namespace

std::string subagent_child_prompt(const std::string& goal, const std::string& user_input,
                                  const std::optional<Json>& task_context,
                                  const std::vector<SubagentOutput>& prior_outputs) {
  std::string prior = "[]";
  if (!prior_outputs.empty()) {
    Json list = Json::array();
    for (const SubagentOutput& output : prior_outputs) list.push_back(record_to_ordered_value(output));
    prior = json_pretty_text(list);
  }
  const std::string context = task_context ? json_pretty_text(*task_context) : "{}";
  return join_texts(
      {"Use your Subagent Role Overlay for role scope, allowed tools, handoff contract, and output schema.",
       "Goal: " + goal, "User input: " + user_input, "Task context JSON: " + context, "Prior outputs: " + prior,
       "Return strict JSON only with fields summary, artifact, handoff, risks, issues, approved, learningCandidates.",
       "For Torvane tasks, follow the node outputSchema and requiredArtifacts exactly; put the user-facing "
       "deliverable in artifact, keep handoff concise, and propose learningCandidates only when your role contract "
       "asks for them."},
      "\n");
}

std::string subagent_model_summary(const Json& model_config) {
  if (!model_config.is_object()) return "none";
  const bool key_present = json_non_empty_string(model_config, "apiKey").has_value();
  return "baseURL=" + string_member(model_config, "baseURL") +
         " | modelName=" + string_member(model_config, "modelName") +
         " | protocol=" + string_member(model_config, "protocol") +
         " | apiKeyPresent=" + (key_present ? "true" : "false") +
         " | reasoningEffort=" + string_member(model_config, "reasoningEffort");
}

std::string subagent_start_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                                const IntentRoute& route, const std::string& user_input, size_t prior_outputs) {
  return "[subagent][start] role=" + spec.role_id + " | parentTaskId=" + spec.parent_task_id +
         " | childTaskId=" + identity.child_task_id + " | childSessionId=" + identity.child_session_id +
         " | runtimeMode=" + spec.runtime_mode + " | modelConfig=" + subagent_model_summary(spec.model_config) +
         " | userInputChars=" + count_text(text_char_count(user_input)) +
         " | priorOutputs=" + count_text(prior_outputs) + " | goal=" + log_preview(route.goal, 220) + " ";
}

std::string subagent_prompt_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                                 const std::string& prompt) {
  return "[subagent][prompt] role=" + spec.role_id + " | childTaskId=" + identity.child_task_id +
         " | promptChars=" + count_text(text_char_count(prompt)) + " | preview=" + log_preview(prompt, 800);
}

std::string subagent_response_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                                   const std::string& reply) {
  return "[subagent][response] role=" + spec.role_id + " | childTaskId=" + identity.child_task_id +
         " | responseChars=" + count_text(text_char_count(reply)) + " | preview=" + log_preview(reply, 1200);
}

std::string subagent_parsed_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                                 const SubagentOutput& output) {
  const std::string artifact = output.artifact.value_or("");
  return "[subagent][parsed] role=" + spec.role_id + " | childTaskId=" + identity.child_task_id +
         " | approved=" + (output.approved ? "true" : "false") +
         " | summary=" + log_preview(output.summary, kSubagentSummaryPreviewChars) +
         " | artifactChars=" + count_text(text_char_count(artifact)) +
         " | artifactPreview=" + (output.artifact ? log_preview(artifact, 800) : std::string());
}

std::string subagent_finished_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec) {
  return "[subagent][finished] role=" + spec.role_id + " | childTaskId=" + identity.child_task_id +
         " | childSessionId=" + identity.child_session_id + " | status=completed";
}

void write_subagent_log_line(const AppState& state, const std::string& line) {
  write_error_line(line);
  log_debug(state, line);
}

Result<bool> record_subagent_output(AppState& state, const SubagentIntake& intake) {
  auto events = change_store(state, [&](AppStore& store) { return ingest_subagent_output(store, intake); });
  if (!events) return std::move(events).take_error();
  emit_pending_runtime_events(state, *events);
  return true;
}

Result<SubagentOutput> run_subagent_child(AppState& state, const SubagentChildIdentity& identity,
                                          const SubagentSpawnSpec& spec, const IntentRoute& child_route,
                                          const std::string& user_input,
                                          const std::vector<SubagentOutput>& prior_outputs) {
  // A key handed in for the child is redacted from every log line.
  register_secrets_in(spec.model_config);
  const std::string prompt = subagent_child_prompt(child_route.goal, user_input, spec.task_context, prior_outputs);
  write_subagent_log_line(state, subagent_start_line(identity, spec, child_route, user_input, prior_outputs.size()));
  write_subagent_log_line(state, subagent_prompt_line(identity, spec, prompt));

  RuntimeChatRequest request = new_runtime_chat_request(identity.child_session_id, child_route, std::nullopt, prompt,
                                                        spec.model_config, WorkOrigin::of(spec.from_local_program));
  request.generation.max_tool_rounds = kSubagentChildToolRounds;
  emit_runtime_task_node_changed(state, identity.child_task_id, identity.child_session_id, "spawn_agents", "running",
                                 std::string("subagent child runtime running"), std::nullopt);
  ZARVO_TRY_ASSIGN(ChatGenerationResult generation, run_chat_generation(&state, state, request.generation));

  write_subagent_log_line(state, subagent_response_line(identity, spec, generation.response));
  SubagentOutput output = parse_subagent_reply(generation.response, spec.role_id, identity.child_task_id,
                                               identity.child_session_id, spec.task_context);
  write_subagent_log_line(state, subagent_parsed_line(identity, spec, output));

  ZARVO_TRY_STATUS(
      record_subagent_output(state, SubagentIntake{identity, child_route, spec, output,
                                                   log_preview(output.summary, kSubagentSummaryPreviewChars)}));
  emit_runtime_checkpoint(state, identity.child_task_id, identity.child_session_id, "subagent.output", output.summary,
                          Json{{"roleId", output.role_id},
                               {"childTaskId", text_or_null(output.child_task_id)},
                               {"childSessionId", text_or_null(output.child_session_id)},
                               {"approved", output.approved}});
  write_subagent_log_line(state, subagent_finished_line(identity, spec));
  return output;
}

}  // namespace zarvo
