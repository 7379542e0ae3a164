#include "collab/collab_dockets.h"

#include <algorithm>
#include <utility>

#include "app_state/store_lists.h"
#include "collab/collab_lifecycle.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

std::vector<Json> json_elements(const Json& payload, std::string_view key) {
  const Json* value = collab_member(payload, key);
  if (value && value->is_array()) return value->get<std::vector<Json>>();
  return {};
}

std::optional<std::string_view> lifecycle_action_for(std::string_view status) {
  if (status == "failed") return "fail";
  if (status == "claimed") return "claim";
  if (status == "running") return "start";
  if (status == "completed") return "complete";
  if (status == "cancelled") return "cancel";
  if (status == "waiting_for_review") return "wait-review";
  return std::nullopt;
}

}  // namespace

ReviewDocketRecord* find_review_docket(AppStore& store, std::string_view docket_id) {
  return collab_record_to_change<ReviewDocketRecord>(store, docket_id);
}

const ReviewDocketRecord* find_review_docket(const AppStore& store, std::string_view docket_id) {
  return collab_record<ReviewDocketRecord>(store, docket_id);
}

std::optional<std::string> normalize_review_decision(std::string_view input) {
  if (input == "approve" || input == "approved") return "approved";
  if (input == "reject" || input == "rejected") return "rejected";
  if (input == "requestChanges" || input == "request_changes" || input == "changes_requested") {
    return "changes_requested";
  }
  if (input == "skip" || input == "skipped") return "skipped";
  return std::nullopt;
}

Result<ReviewDocketRecord> collab_create_review_docket(AppStore& store, const Json& payload) {
  std::string source_kind = collab_text_or(payload, {"sourceKind"}, "team");
  auto task_id = collab_text(payload, {"taskId"});
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id && task_id) {
    if (const auto* task = find_collab_task(std::as_const(store), *task_id)) session_id = task->session_id;
  }
  if (session_id && !find_collab_session(store, *session_id)) return make_error(std::string(kSessionMissing));
  if (task_id) {
    const auto* task = find_collab_task(std::as_const(store), *task_id);
    if (!task) return make_error(std::string(kTaskMissing));
    if (session_id && task->session_id != *session_id) return make_error("审批项任务不属于指定协作会话");
  }
  int64_t now = collab_now();
  ReviewDocketRecord docket;
  docket.id = collab_unique_id(store_list<ReviewDocketRecord>(std::as_const(store)), "review-docket", now);
  docket.source_kind = source_kind;
  docket.source_id = collab_text(payload, {"sourceId"});
  docket.session_id = session_id;
  docket.task_id = task_id;
  docket.summary = collab_text_or(payload, {"summary", "body"}, "需要人工审批");
  docket.title = collab_text(payload, {"title"}).value_or(collab_title_from(docket.summary, 56));
  docket.body = collab_text_or(payload, {"body"}, "");
  docket.decision_type = collab_text_or(payload, {"decisionType"}, "approve");
  docket.priority = collab_text_or(payload, {"priority"}, "normal");
  docket.status = "pending";
  docket.risk_level = collab_text_or(payload, {"riskLevel"}, "medium");
  if (auto action = collab_object(payload, "proposedAction")) docket.proposed_action = std::move(*action);
  docket.evidence_refs = json_elements(payload, "evidenceRefs");
  docket.artifact_refs = collab_text_list(payload, "artifactRefs");
  docket.options = json_elements(payload, "options");
  docket.created_by_agent_id = collab_text(payload, {"createdByAgentId"});
  docket.assigned_to_user_id = collab_text(payload, {"assignedToUserId"});
  docket.expires_at = collab_int(payload, "expiresAt");
  docket.created_at = now;
  docket.updated_at = now;
  if (task_id) {
    Json step = {{"taskId", *task_id}, {"metadata", Json{{"reviewDocketId", docket.id}, {"reviewStatus", "pending"}}}};
    auto moved = collab_apply_task_lifecycle(store, step, "wait-review");
    if (!moved.ok()) return std::move(moved).take_error();
  }
  append_to_store_list(store, docket);
  return docket;
}

std::optional<std::string> review_decision_task_status(const std::optional<std::string>& task_status,
                                                       const ReviewDocketRecord& docket, std::string_view decision) {
  if (task_status) return task_status;
  if (docket.proposed_action.is_object()) {
    auto mapping = docket.proposed_action.find("onDecisionTaskStatus");
    if (mapping != docket.proposed_action.end() && mapping->is_object()) {
      auto it = mapping->find(decision);
      if (it != mapping->end() && it->is_string()) return it->get<std::string>();
    }
  }
  if (decision == "changes_requested") return "claimed";
  if (decision == "approved") return "running";
  if (decision == "rejected") return "failed";
  return std::nullopt;
}

Result<ReviewDecisionRecord> collab_decide_review_docket(AppStore& store, const Json& payload) {
  auto docket_id = collab_text(payload, {"docketId"});
  if (!docket_id) return make_error(collab_missing("docketId"));
  auto input = collab_text(payload, {"decision"});
  if (!input) return make_error(collab_missing("decision"));
  auto decision = normalize_review_decision(*input);
  if (!decision) return make_error("未知审批决定：" + *input);
  const ReviewDocketRecord* docket = find_review_docket(std::as_const(store), *docket_id);
  if (!docket) return make_error("审批项不存在");
  if (docket->status != "pending") return make_error("审批项已经处理");
  auto comment = collab_text(payload, {"comment"});

  // The task step runs first; its own checks come before its changes, so a
  // refused step leaves the task, the docket and the decisions as they were.
  if (docket->task_id) {
    if (auto target = review_decision_task_status(collab_text(payload, {"taskStatus"}), *docket, *decision)) {
      Json marks = {{"reviewDocketId", docket->id}, {"reviewDecision", *decision}};
      Result<CollabTaskRecord> moved = make_error("");
      if (auto action = lifecycle_action_for(*target)) {
        Json step = {{"taskId", *docket->task_id},
                     {"resultSummary", comment ? Json(*comment) : Json()},
                     {"failureReason", *decision},
                     {"metadata", marks}};
        moved = collab_apply_task_lifecycle(store, step, *action, TaskMover::kReviewDecision);
      } else {
        moved = collab_update_task(store, Json{{"taskId", *docket->task_id}, {"status", *target}, {"metadata", marks}},
                                   TaskMover::kReviewDecision);
      }
      if (!moved.ok()) return std::move(moved).take_error();
    }
  }
  ReviewDocketRecord& decided = *find_review_docket(store, *docket_id);
  int64_t now = collab_now();
  decided.status = *decision;
  decided.decided_at = now;
  decided.updated_at = now;
  ReviewDecisionRecord record;
  record.id = collab_unique_id(store_list<ReviewDecisionRecord>(std::as_const(store)), "review-decision", now);
  record.docket_id = decided.id;
  record.decision = *decision;
  record.comment = comment;
  record.selected_option_id = collab_text(payload, {"selectedOptionId"});
  if (auto patch = collab_object(payload, "patch")) record.patch = std::move(*patch);
  record.decided_at = now;
  append_to_store_list(store, record);
  return record;
}

Result<ReviewDocketRecord> collab_set_docket_status(AppStore& store, const Json& payload, const std::string& status) {
  auto docket_id = collab_text(payload, {"docketId"});
  if (!docket_id) return make_error(collab_missing("docketId"));
  const ReviewDocketRecord* docket = find_review_docket(std::as_const(store), *docket_id);
  if (!docket) return make_error("审批项不存在");
  if (docket->status != "pending") return *docket;
  ReviewDocketRecord& closed = *find_review_docket(store, *docket_id);
  int64_t now = collab_now();
  closed.status = status;
  closed.updated_at = now;
  closed.decided_at = now;
  return closed;
}

std::vector<const ReviewDocketRecord*> collab_review_docket_order(const AppStore& store, const Json& payload) {
  auto status = collab_text(payload, {"status"});
  auto source_kind = collab_text(payload, {"sourceKind"});
  auto task_id = collab_text(payload, {"taskId"});
  auto session_id = collab_text(payload, {"sessionId"});
  // Each kept docket with what the order reads, so the sort compares no texts.
  struct Kept {
    bool pending;
    int64_t created_at;
    const ReviewDocketRecord* docket;
  };
  std::vector<Kept> kept;
  for (const auto& docket : store_list<ReviewDocketRecord>(store)) {
    if (status && docket.status != *status) continue;
    if (source_kind && docket.source_kind != *source_kind) continue;
    if (task_id && docket.task_id != task_id) continue;
    if (session_id && docket.session_id != session_id) continue;
    kept.push_back(Kept{docket.status == "pending", docket.created_at, &docket});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.pending != b.pending) return a.pending;
    return a.created_at > b.created_at;
  });
  auto limit = collab_int(payload, "limit");
  if (limit && *limit >= 1 && kept.size() > static_cast<size_t>(*limit)) kept.resize(static_cast<size_t>(*limit));
  std::vector<const ReviewDocketRecord*> out;
  out.reserve(kept.size());
  for (const Kept& k : kept) out.push_back(k.docket);
  return out;
}

std::vector<ReviewDocketRecord> collab_list_review_dockets(const AppStore& store, const Json& payload) {
  std::vector<ReviewDocketRecord> out;
  for (const ReviewDocketRecord* docket : collab_review_docket_order(store, payload)) out.push_back(*docket);
  return out;
}

Json collab_review_docket_stats(const AppStore& store) {
  int64_t now = collab_now();
  int64_t total = 0, pending = 0, approved = 0, rejected = 0, changes = 0, skipped = 0, archived = 0, expired = 0,
          linked = 0;
  for (const auto& docket : store_list<ReviewDocketRecord>(store)) {
    ++total;
    const auto& s = docket.status;
    if (s == "pending") {
      ++pending;
      if (docket.expires_at && *docket.expires_at <= now) ++expired;
    }
    approved += s == "approved";
    rejected += s == "rejected";
    changes += s == "changes_requested";
    skipped += s == "skipped";
    archived += s == "archived";
    linked += docket.task_id.has_value();
  }
  return Json{{"total", total},       {"pending", pending},          {"approved", approved},
              {"rejected", rejected}, {"changesRequested", changes}, {"skipped", skipped},
              {"archived", archived}, {"expiredPending", expired},   {"linkedTasks", linked}};
}

}  // namespace zarvo
