// The intake of a child's output and its completion review.
#include "subagents/output_intake.h"

#include <utility>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "collab/collab_dockets.h"
#include "collab/collab_reports.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {

namespace {

Json json_array(const std::vector<Json>& items) { return Json(items); }

}  // namespace

std::string log_preview(std::string_view text, size_t limit) {
  std::string flat = replace_all(text, "\n", "\\n");
  if (text_char_count(flat) <= limit) return flat;
  std::string cut(text_char_prefix(flat, limit));
  cut += "...";
  return cut;
}

std::vector<PendingRuntimeEvent> ingest_subagent_output(AppStore& store, const SubagentIntake& intake) {
  const SubagentChildIdentity& id = intake.identity;
  const SubagentOutput& output = intake.output;
  const std::string& role = intake.spec.role_id;

  SessionCheckpointRecord checkpoint;
  checkpoint.id = timestamped_id("checkpoint");
  checkpoint.session_id = id.child_session_id;
  checkpoint.runtime_id = id.child_runtime_id;
  checkpoint.source_task_id = id.child_task_id;
  checkpoint.checkpoint_type = "runtime.route";
  checkpoint.summary = intake.child_route.reasoning;
  checkpoint.payload = intent_route_value_or_empty(intake.child_route);
  checkpoint.created_at = now_millis();
  append_session_row(store, std::move(checkpoint));

  for (RuntimeTask& task : store.runtime_tasks) {
    if (task.id != id.child_task_id) continue;
    const int64_t now = now_millis();
    task.status = "completed";
    task.updated_at = now;
    task.completed_at = now;
    task.current_node = "review";
    task.aggregation_status = "completed";
    set_task_node_status(task.graph, "plan", "completed", intake.child_route.reasoning, std::nullopt);
    task.artifacts.push_back(new_task_artifact("subagent-output", "Subagent Output · " + role, std::nullopt,
                                               Json{{"roleId", role}, {"runtimeId", id.child_runtime_id}},
                                               Json{{"summary", output.summary},
                                                    {"artifact", text_or_null(output.artifact)},
                                                    {"handoff", text_or_null(output.handoff)},
                                                    {"risks", json_array(output.risks)},
                                                    {"issues", json_array(output.issues)},
                                                    {"learningCandidates", json_array(output.learning_candidates)},
                                                    {"approved", output.approved},
                                                    {"rawResponse", intake.summary_preview}}));
    task.checkpoints.push_back(
        new_task_checkpoint("subagent.output", "review", output.summary,
                            Json{{"roleId", role},
                                 {"childTaskId", id.child_task_id},
                                 {"childSessionId", id.child_session_id},
                                 {"approved", output.approved},
                                 {"learningCandidates", json_array(output.learning_candidates)}}));
    break;
  }

  store.runtime_task_traces.push_back(
      new_task_event(id.child_task_id, "completed", id.child_runtime_id, std::nullopt, intake.spec.parent_task_id,
                     std::string("review"),
                     Json{{"roleId", role}, {"summary", output.summary}, {"childSessionId", id.child_session_id}}));

  std::vector<PendingRuntimeEvent> events;
  if (intake.spec.collab_session_id && id.member_id && id.collab_task_id)
    if (auto event = submit_subagent_completion_review(store, intake)) events.push_back(std::move(*event));
  return events;
}

std::optional<PendingRuntimeEvent> submit_subagent_completion_review(AppStore& store, const SubagentIntake& intake) {
  const SubagentChildIdentity& id = intake.identity;
  const SubagentOutput& output = intake.output;
  const std::string& role = intake.spec.role_id;
  const std::string& session_id = *intake.spec.collab_session_id;
  const std::string handoff = output.handoff.value_or("");
  const Json risks = json_array(output.risks);
  const Json issues = json_array(output.issues);

  Json artifacts = Json::array();
  Json artifact_refs = Json::array();
  if (output.artifact) {
    artifacts.push_back(Json{{"type", "text"}, {"label", role + " output"}, {"content", *output.artifact}});
    artifact_refs.push_back("subagent-output:" + id.child_task_id);
  }
  auto report =
      collab_submit_report(store, Json{{"sessionId", session_id},
                                       {"memberId", *id.member_id},
                                       {"taskId", *id.collab_task_id},
                                       {"status", "waiting_for_review"},
                                       {"reportType", "completion"},
                                       {"summary", output.summary},
                                       {"nextAction", handoff},
                                       {"artifacts", std::move(artifacts)},
                                       {"memberStatus", "review"},
                                       {"payload", Json{{"roleId", role},
                                                        {"childTaskId", id.child_task_id},
                                                        {"childSessionId", id.child_session_id},
                                                        {"approved", output.approved},
                                                        {"risks", risks},
                                                        {"issues", issues},
                                                        {"completionClaim", Json{{"sessionId", session_id},
                                                                                 {"taskId", *id.collab_task_id},
                                                                                 {"memberId", *id.member_id},
                                                                                 {"status", "completed"},
                                                                                 {"summary", output.summary},
                                                                                 {"handoff", handoff},
                                                                                 {"risks", risks}}}}}});
  if (!report) return std::nullopt;

  auto docket = collab_create_review_docket(
      store, Json{{"sourceKind", "subagent_completion"},
                  {"sourceId", id.child_task_id},
                  {"sessionId", session_id},
                  {"taskId", *id.collab_task_id},
                  {"title", "验收 " + role + " 的完成声明"},
                  {"summary", output.summary},
                  {"body", output.summary + "\n\nhandoff: " + handoff},
                  {"decisionType", "completion_review"},
                  {"priority", output.approved ? "normal" : "high"},
                  {"riskLevel", output.risks.empty() ? "normal" : "medium"},
                  {"artifactRefs", std::move(artifact_refs)},
                  {"evidenceRefs", Json::array({Json{{"kind", "subagent_output"},
                                                     {"roleId", role},
                                                     {"childTaskId", id.child_task_id},
                                                     {"childSessionId", id.child_session_id},
                                                     {"issues", issues},
                                                     {"risks", risks}}})},
                  {"createdByAgentId", role},
                  {"proposedAction",
                   Json{{"kind", "collab_task_completion"},
                        {"onDecisionTaskStatus",
                         Json{{"approved", "completed"}, {"rejected", "failed"}, {"changes_requested", "claimed"}}}}}});
  if (!docket) return std::nullopt;
  return PendingRuntimeEvent{"runtime:review-docket-changed", session_id, *id.collab_task_id,
                             Json{{"docketId", docket->id}, {"sourceKind", "subagent_completion"}}};
}

void emit_pending_runtime_events(const AppState& app, const std::vector<PendingRuntimeEvent>& events) {
  for (const PendingRuntimeEvent& event : events)
    emit_runtime_event(app, event.event_type, event.session_id, event.task_id, std::nullopt, std::nullopt,
                       event.payload);
}

}  // namespace zarvo
