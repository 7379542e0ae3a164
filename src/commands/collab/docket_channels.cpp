#include "commands/collab/docket_channels.h"

#include <utility>

#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "commands/collab/collab_frame.h"
#include "events/runtime_events.h"
#include "helpers/text_basics.h"
#include "json/json_prewritten.h"
#include "collab/collab_dockets.h"
#include "collab/collab_payload.h"
#include "collab/collab_values.h"

namespace zarvo {
namespace {

constexpr const char* kDocketChanged = "runtime:review-docket-changed";

void emit_docket_event(AppState& state, Json payload) {
  emit_runtime_event(state, kDocketChanged, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(payload));
}

RuntimeApprovalRecord docket_approval(const ReviewDocketRecord& docket, const Json& payload) {
  RuntimeApprovalDetails details;
  details.type = docket.decision_type;
  details.title = docket.title;
  details.description = !is_blank(docket.summary) ? docket.summary
                        : !is_blank(docket.body)  ? docket.body
                                                  : docket.title;
  details.impact = "source=" + docket.source_kind + ", risk=" + docket.risk_level + ", priority=" + docket.priority;
  auto record = new_runtime_approval(docket.id, std::string(kReviewDocketApprovalSource), docket.id,
                                     docket.decision_type, details);
  std::optional<std::string> call_id = collab_text(payload, {"callId"});
  if (!call_id && docket.proposed_action.is_object()) {
    auto it = docket.proposed_action.find("callId");
    if (it != docket.proposed_action.end() && it->is_string()) call_id = it->get<std::string>();
  }
  record = runtime_approval_with_refs(std::move(record), docket.session_id, docket.task_id, std::nullopt, call_id);
  Json value = record_to_value(docket);
  return runtime_approval_with_metadata(std::move(record), Json{{"docketId", docket.id},
                                                                {"sourceKind", docket.source_kind},
                                                                {"sourceId", value["sourceId"]},
                                                                {"decisionType", docket.decision_type},
                                                                {"riskLevel", docket.risk_level},
                                                                {"priority", docket.priority},
                                                                {"proposedAction", value["proposedAction"]},
                                                                {"artifactRefs", value["artifactRefs"]},
                                                                {"options", value["options"]}});
}

// Resolves the approval, wakes the waiters with the resolution, then sends it.
Status announce_resolution(AppState& state, const std::string& docket_id, bool confirmed, Json resolution) {
  ZARVO_TRY_ASSIGN(std::optional<RuntimeApprovalRecord> approval,
                   resolve_runtime_approval(state, docket_id, confirmed));
  resolution["runtimeApproval"] = approval ? runtime_approval_record_to_value(*approval) : Json();
  resolution["confirmed"] = confirmed;
  ZARVO_TRY_STATUS(notify_review_docket_waiters(state, docket_id, resolution));
  emit_docket_event(state, std::move(resolution));
  return ok_status();
}

bool is_owner_kind(std::string_view kind) { return kind == "cli_escalation" || kind == "torvane_task_draft"; }

}  // namespace

Result<Json> create_review_docket_command(AppState& state, const Json& payload) {
  std::optional<ReviewDocketRecord> created;
  ZARVO_TRY_STATUS(run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(ReviewDocketRecord docket, collab_create_review_docket(store, payload));
    created = docket;
    CollabChange change{Json(), {}};
    change.undo = [id = docket.id](AppStore& held) { return erase_made_record<ReviewDocketRecord>(held, id); };
    return change;
  }));
  ZARVO_TRY_ASSIGN(RuntimeApprovalRecord approval,
                   register_runtime_approval(state, docket_approval(*created, payload)));
  Json docket = record_to_value(*created);
  emit_docket_event(state, Json{{"docketId", created->id},
                                {"docket", docket},
                                {"approval", runtime_approval_record_to_value(approval)}});
  return docket;
}

Result<Json> decide_review_docket_command(AppState& state, const Json& payload, const CliEscalationRouter& cli) {
  std::optional<ReviewDecisionRecord> decided;
  std::optional<DocketRoute> route;
  ZARVO_TRY_STATUS(run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    // The owner's needs are checked before anything is recorded.
    auto docket_id = collab_text(payload, {"docketId"});
    auto input = collab_text(payload, {"decision"});
    auto decision = input ? normalize_review_decision(*input) : std::nullopt;
    const ReviewDocketRecord* docket = docket_id ? find_review_docket(std::as_const(store), *docket_id) : nullptr;
    if (decision && docket && docket->status == "pending") {
      ZARVO_TRY_ASSIGN(DocketRoute planned,
                       plan_docket_route(*docket, *decision, collab_text(payload, {"selectedOptionId"}),
                                         collab_text(payload, {"comment"})));
      route = std::move(planned);
    }
    ZARVO_TRY_ASSIGN(ReviewDecisionRecord record, collab_decide_review_docket(store, payload));
    decided = record;
    return CollabChange{Json(), {}};
  }));
  // A recorded decision always had its pending docket's route planned.
  if (!route) route = DocketRoute{"none", decided->decision, std::nullopt, "", std::nullopt};
  Json action = run_docket_route(state, *route, cli);
  bool failed = action["status"] == "failed";
  bool confirmed = decided->decision == "approved" && !failed;
  Json resolution = {{"docketId", decided->docket_id},
                     {"decision", record_to_value(*decided)},
                     {"actionResult", action}};
  ZARVO_TRY_STATUS(announce_resolution(state, decided->docket_id, confirmed, std::move(resolution)));
  if (failed) return make_error(action["message"].get<std::string>());
  return record_to_value(*decided);
}

Result<Json> close_review_docket_command(AppState& state, const Json& payload, const std::string& status) {
  std::optional<ReviewDocketRecord> closed;
  bool changed = false;
  ZARVO_TRY_STATUS(run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    auto docket_id = collab_text(payload, {"docketId"});
    const ReviewDocketRecord* before = docket_id ? find_review_docket(std::as_const(store), *docket_id) : nullptr;
    changed = before && before->status == "pending";
    ZARVO_TRY_ASSIGN(ReviewDocketRecord docket, collab_set_docket_status(store, payload, status));
    closed = docket;
    return CollabChange{Json(), {}};
  }));
  Json docket = record_to_value(*closed);
  // A docket closed earlier (by a decision, say) is answered as it stands;
  // its approval and waiters were handled when it was closed.
  if (changed) {
    Json resolution = {{"docketId", closed->id},
                       {"docket", docket},
                       {"actionResult", Json{{"kind", "archive"}, {"status", status}}}};
    ZARVO_TRY_STATUS(announce_resolution(state, closed->id, false, std::move(resolution)));
  }
  return docket;
}

Result<Json> team_runtime_create_review_docket(AppState& state, const Json& payload) {
  return create_review_docket_command(state, payload);
}

Result<Json> team_runtime_create_review_docket_outside(AppState& state, const Json& payload) {
  const Json* action = collab_member(payload, "proposedAction");
  if (action && is_owner_kind(proposed_action_kind(*action))) return make_error(std::string(kOwnerDocketRefused));
  return create_review_docket_command(state, payload);
}

Result<Json> team_runtime_decide_review_docket(AppState& state, const Json& payload) {
  return decide_review_docket_command(state, payload, route_cli_escalation_channel);
}

Result<Json> team_runtime_skip_review_docket(AppState& state, const Json& payload) {
  return close_review_docket_command(state, payload, "skipped");
}

Result<Json> team_runtime_archive_review_docket(AppState& state, const Json& payload) {
  return close_review_docket_command(state, payload, "archived");
}

Result<Json> team_runtime_get_review_docket(AppState& state, const Json& payload) {
  auto docket_id = collab_text(payload, {"docketId"});
  if (!docket_id) return make_error(collab_missing("docketId"));
  auto read = with_store(state, [&](const AppStore& store) -> Result<Json> {
    for (const auto& docket : store_list<ReviewDocketRecord>(store)) {
      if (docket.id == *docket_id) return record_to_value(docket);
    }
    return make_error("审批项不存在", ErrorKind::NotFound);
  });
  if (!read.ok()) return std::move(read).take_error();
  return std::move(read).value();
}

Result<Json> team_runtime_list_review_dockets(AppState& state, const Json& payload) {
  // Written as text under the lock, straight from the stored dockets.
  ZARVO_TRY_ASSIGN(std::string text, with_store(state, [&](const AppStore& store) {
                     return collab_values_text(collab_review_docket_order(store, payload));
                   }));
  return prewritten_json_of_text(text);
}

Result<Json> team_runtime_review_docket_stats(AppState& state, const Json&) {
  return with_store(state, [](const AppStore& store) { return collab_review_docket_stats(store); });
}

}  // namespace zarvo
