// Constructors of the runtime payload records.
#include "events/runtime_payloads.h"

#include "helpers/text_basics.h"

namespace zarvo {

InteractiveToolOutcomeDigest make_tool_outcome_digest(std::string name, Json arguments, bool success,
                                                      std::string_view result_text) {
  std::string one_line = replace_all(result_text, "\n", " ");
  std::string summary(text_char_prefix(trim_view(one_line), 240));
  return InteractiveToolOutcomeDigest{std::move(name), std::move(arguments), success, std::move(summary)};
}

RuntimeToolCallPayload make_tool_call_payload(std::string call_id, std::string name, Json input,
                                              std::optional<std::string> description) {
  return RuntimeToolCallPayload{std::move(call_id), std::move(name), std::move(input),
                                description.value_or(std::string())};
}

RuntimeToolResultPayload make_tool_result_payload(std::string call_id, std::string name,
                                                  RuntimeToolOutputPayload output) {
  return RuntimeToolResultPayload{std::move(call_id), std::move(name), std::move(output)};
}

RuntimeCheckpointPayload make_checkpoint_payload(std::string checkpoint_type, std::string summary,
                                                 std::optional<Json> payload) {
  return RuntimeCheckpointPayload{std::move(checkpoint_type), std::move(summary), std::move(payload)};
}

RuntimeSubagentEventPayload make_subagent_event_payload(std::string role_id, std::string runtime_mode,
                                                        std::optional<std::string> child_runtime_id,
                                                        std::optional<std::string> child_task_id,
                                                        std::optional<std::string> child_session_id,
                                                        std::optional<std::string> parent_task_id) {
  RuntimeSubagentEventPayload p;
  p.role_id = std::move(role_id);
  p.runtime_mode = std::move(runtime_mode);
  p.child_runtime_id = std::move(child_runtime_id);
  p.child_task_id = std::move(child_task_id);
  p.child_session_id = std::move(child_session_id);
  p.parent_task_id = std::move(parent_task_id);
  return p;
}

RuntimeSubagentEventPayload subagent_event_finished(RuntimeSubagentEventPayload payload, std::string status,
                                                    std::optional<std::string> summary,
                                                    std::optional<std::string> error) {
  payload.status = std::move(status);
  payload.summary = std::move(summary);
  payload.error = std::move(error);
  return payload;
}

RuntimeTaskNodeChangedPayload make_task_node_changed_payload(std::string node_id, std::string status,
                                                             std::optional<std::string> summary,
                                                             std::optional<std::string> error) {
  return RuntimeTaskNodeChangedPayload{std::move(node_id), std::move(status), std::move(summary), std::move(error)};
}

}  // namespace zarvo
