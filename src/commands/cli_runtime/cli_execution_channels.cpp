// Cancelling and deciding: each body reads its payload, runs the runtime's
// operation, and sends the events only when the decision changed something.
#include "commands/cli_runtime/cli_execution_channels.h"

#include <optional>
#include <string>

#include "cli_runtime/cli_events.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_requests.h"
#include "cli_runtime/escalations.h"
#include "commands/cli_runtime/cli_approval_continuation.h"
#include "commands/cli_runtime/cli_views.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"

namespace zarvo {

namespace {

Json decision_answer(const CliEscalationResolution& resolution) {
  return Json{{"success", true},
              {"escalation", cli_escalation_request_record_to_value(resolution.escalation)},
              {"execution",
               resolution.execution ? cli_execution_record_to_value(*resolution.execution) : Json(nullptr)}};
}

void announce_decision(AppState& state, const CliEscalationResolution& resolution, const char* status_note) {
  if (!resolution.changed) return;
  if (resolution.execution) emit_cli_execution_status(state, *resolution.execution, std::string(status_note));
  emit_cli_escalation_resolved(state, resolution.execution, resolution.escalation);
}

}  // namespace

Result<Json> cancel_execution_channel(AppState& state, const Json& payload) {
  std::optional<std::string> id = json_non_empty_string(payload, "executionId");
  if (!id) return Error{"executionId is required"};
  ZARVO_TRY_ASSIGN(CliExecutionRecord execution, cancel_cli_execution(state, *id));
  return Json{{"success", true},
              {"supported", true},
              {"executionId", *id},
              {"status", execution_status_word(execution.status)},
              {"execution", cli_execution_record_to_value(execution)}};
}

Result<Json> approve_escalation_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(CliApproveEscalationRequest request,
                   read_strict_payload<CliApproveEscalationRequest>(normalize_scope_words(payload)));
  ZARVO_TRY_ASSIGN(CliEscalationResolution resolution,
                   approve_cli_escalation(state, request.escalation_id, request.scope));
  announce_decision(state, resolution, kCliEscalationApprovedNote);
  // Whichever place the person approved in, the command runs once: only the
  // approval that changed the escalation lets it go on.
  if (resolution.changed && resolution.execution) continue_approved_execution(state, *resolution.execution);
  return decision_answer(resolution);
}

Result<Json> deny_escalation_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(CliDenyEscalationRequest request,
                   read_strict_payload<CliDenyEscalationRequest>(normalize_scope_words(payload)));
  const std::string note = request.reason.value_or(kCliEscalationDeniedNote);
  ZARVO_TRY_ASSIGN(CliEscalationResolution resolution,
                   resolve_cli_escalation(state, request.escalation_id, false, std::nullopt, note));
  announce_decision(state, resolution, kCliEscalationDeniedNote);
  return decision_answer(resolution);
}

}  // namespace zarvo
