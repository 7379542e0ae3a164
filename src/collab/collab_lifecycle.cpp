#include "collab/collab_lifecycle.h"

#include <algorithm>

#include "app_state/store_lists.h"
#include "collab/collab_entries.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_reports.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

std::optional<std::string> lifecycle_target(std::string_view action) {
  if (action == "claim") return "claimed";
  if (action == "start") return "running";
  if (action == "complete") return "completed";
  if (action == "fail") return "failed";
  if (action == "cancel") return "cancelled";
  if (action == "wait-review" || action == "waiting-for-review") return "waiting_for_review";
  return std::nullopt;
}

void clear_lease(CollabTaskRecord& task) {
  task.lease_owner.reset();
  task.lease_expires_at.reset();
}

}  // namespace

Json merge_task_metadata(const Json& base, const Json& patch) {
  Json out = base.is_object() ? base : Json::object();
  if (patch.is_object()) {
    for (auto it = patch.begin(); it != patch.end(); ++it) out[it.key()] = it.value();
  }
  return out;
}

Result<CollabTaskRecord> collab_apply_task_lifecycle(AppStore& store, const Json& payload, std::string_view action) {
  return collab_apply_task_lifecycle(store, payload, action, TaskMover::kAnyone);
}

Result<CollabTaskRecord> collab_apply_task_lifecycle(AppStore& store, const Json& payload, std::string_view action,
                                                     TaskMover mover) {
  auto task_id = collab_text(payload, {"taskId"});
  if (!task_id) return make_error(collab_missing("taskId"));
  CollabTaskRecord* stored = find_collab_task(store, *task_id);
  if (!stored) return make_error(std::string(kTaskMissing));
  auto member_id = collab_text(payload, {"memberId"});
  if (member_id && !find_session_member(store_list<CollabMemberRecord>(store), stored->session_id, *member_id)) {
    return make_error(std::string(kMemberNotInSession));
  }

  // Work on a copy, so a refused action changes nothing but the defaults.
  CollabTaskRecord task = *stored;
  fill_task_defaults(task);
  auto target = lifecycle_target(action);
  if (!target) {
    fill_task_defaults(*stored);
    return make_error("未知任务生命周期动作：" + std::string(action));
  }
  if (action == "claim") {
    const auto& s = task.status;
    if (s == "failed" || s == "claimed" || s == "running" || s == "completed" || s == "cancelled") {
      fill_task_defaults(*stored);
      return make_error("任务已经被领取或已结束");
    }
    if (member_id && task.member_id && *task.member_id != *member_id) {
      fill_task_defaults(*stored);
      return make_error("任务已分配给其他成员");
    }
  }
  if (Status allowed = check_task_transition(store, task, *target, mover); !allowed.ok()) {
    fill_task_defaults(*stored);
    return std::move(allowed).take_error();
  }

  int64_t now = collab_now();
  std::optional<std::string> old_member = task.member_id;
  if (action == "fail") {
    if (auto reason = collab_text(payload, {"failureReason", "reason"})) task.failure_reason = *reason;
    if (auto summary = collab_text(payload, {"resultSummary", "summary"})) task.result_summary = *summary;
    clear_lease(task);
  } else if (action == "complete") {
    if (auto summary = collab_text(payload, {"resultSummary", "summary"})) task.result_summary = *summary;
    clear_lease(task);
  } else if (action == "cancel") {
    task.failure_reason = collab_text_or(payload, {"failureReason", "reason"}, "cancelled");
    clear_lease(task);
  } else if (action == "start") {
    if (auto owner = collab_text(payload, {"leaseOwner"})) task.lease_owner = *owner;
    if (auto expires = collab_int(payload, "leaseExpiresAt")) task.lease_expires_at = *expires;
  } else if (action == "claim") {
    if (member_id) task.member_id = *member_id;
    if (auto agent = collab_text(payload, {"assigneeAgentId"})) task.assignee_agent_id = *agent;
    auto owner = collab_text(payload, {"leaseOwner"});
    task.lease_owner = owner ? owner : task.member_id ? task.member_id : task.assignee_agent_id;
    task.lease_expires_at = collab_int(payload, "leaseExpiresAt");
  } else {
    clear_lease(task);
  }
  if (auto resume = collab_text(payload, {"sessionResumeId"})) task.session_resume_id = *resume;
  if (auto dir = collab_text(payload, {"workDir"})) task.work_dir = *dir;
  if (const Json* artifacts = collab_member(payload, "artifacts"); artifacts && artifacts->is_array()) {
    std::vector<Json> next = artifacts->get<std::vector<Json>>();
    keep_report_archives(task.artifacts, next);
    task.artifacts = std::move(next);
  }
  if (collab_has_key(payload, "artifactIds")) task.artifact_ids = collab_text_list(payload, "artifactIds");
  if (auto percent = collab_int(payload, "progressPercent"))
    task.progress_percent = std::clamp<int64_t>(*percent, 0, 100);
  if (auto metadata = collab_object(payload, "metadata")) task.metadata = merge_task_metadata(task.metadata, *metadata);
  set_collab_task_status(task, *target, now);
  *stored = task;
  follow_task_in_member_plans(store, task, old_member, now);
  touch_collab_session(store, task.session_id, now);
  return task;
}

Result<CollabTaskRecord> collab_retry_task(AppStore& store, const Json& payload) {
  auto task_id = collab_text(payload, {"taskId"});
  if (!task_id) return make_error(collab_missing("taskId"));
  const CollabTaskRecord* stored = find_collab_task(store, *task_id);
  if (!stored) return make_error(std::string(kTaskMissing));
  CollabTaskRecord task = *stored;
  fill_task_defaults(task);
  if (task.attempt >= task.max_attempts) return make_error("任务已达到最大重试次数");
  int64_t now = collab_now();
  auto& tasks = store_list<CollabTaskRecord>(store);
  task.parent_task_id = task.id;
  task.id = collab_unique_id<CollabTaskRecord>(store, "collab-task", now);
  task.status = collab_text_or(payload, {"status"}, "queued");
  task.attempt += 1;
  task.lease_owner.reset();
  task.lease_expires_at.reset();
  task.failure_reason.reset();
  task.result_summary.reset();
  task.progress_percent.reset();
  task.started_at.reset();
  task.completed_at.reset();
  task.created_at = now;
  task.updated_at = now;
  if (auto metadata = collab_object(payload, "metadata")) task.metadata = merge_task_metadata(task.metadata, *metadata);
  tasks.push_back(task);
  touch_collab_session(store, task.session_id, now);
  return task;
}

Result<CollabTaskRecord> collab_pin_task_session(AppStore& store, const Json& payload) {
  auto task_id = collab_text(payload, {"taskId"});
  if (!task_id) return make_error(collab_missing("taskId"));
  CollabTaskRecord* task = find_collab_task(store, *task_id);
  if (!task) return make_error(std::string(kTaskMissing));
  auto resume = collab_text(payload, {"sessionResumeId", "agentSessionId"});
  auto dir = collab_text(payload, {"workDir"});
  if (!resume && !dir) return make_error("缺少 sessionResumeId 或 workDir");
  if (resume) task->session_resume_id = *resume;
  if (dir) task->work_dir = *dir;
  task->updated_at = collab_now();
  return *task;
}

Result<CollabProgressReportRecord> collab_attach_artifact(AppStore& store, const Json& payload) {
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  auto task_id = collab_text(payload, {"taskId"});
  if (!task_id) return make_error(collab_missing("taskId"));
  if (!find_collab_session(store, *session_id)) return make_error(std::string(kSessionMissing));
  if (!find_session_task(store, *session_id, *task_id)) return make_error(std::string(kTaskNotInSession));
  Json artifacts = Json::array();
  if (const Json* list = collab_member(payload, "artifacts"); list && list->is_array()) artifacts = *list;
  if (auto artifact = collab_object(payload, "artifact")) artifacts.push_back(std::move(*artifact));
  auto ids = collab_text_list(payload, "artifactIds");
  if (artifacts.empty() && ids.empty()) return make_error("缺少 artifact 或 artifactIds");
  auto member_id = collab_text(payload, {"memberId"});
  if (!member_id) return make_error(collab_missing("memberId"));
  Json report = {
      {"sessionId", *session_id},
      {"memberId", *member_id},
      {"taskId", *task_id},
      {"status", collab_text_or(payload, {"status"}, "running")},
      {"reportType", "artifact"},
      {"summary", collab_text_or(payload, {"summary"}, "已附加任务产物。")},
      {"artifacts", std::move(artifacts)},
      {"artifactIds", ids},
      {"payload", collab_object(payload, "payload").value_or(Json::object())},
  };
  return collab_submit_report(store, report);
}

}  // namespace zarvo
