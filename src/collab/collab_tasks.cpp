#include "collab/collab_tasks.h"

#include <algorithm>
#include <unordered_set>

#include "app_state/store_lists.h"
#include "collab/collab_entries.h"
#include "helpers/text_basics.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"

namespace zarvo {
namespace {

int64_t attempt_value(std::optional<int64_t> value) { return value && *value >= 2 ? *value : 1; }

int64_t clamp_percent(int64_t value) { return std::clamp<int64_t>(value, 0, 100); }

bool contains_text(const std::vector<std::string>& items, std::string_view text) {
  return std::find(items.begin(), items.end(), text) != items.end();
}

Status check_dependencies(const AppStore& store, std::string_view session_id, const std::vector<std::string>& ids) {
  const auto& tasks = store_list<CollabTaskRecord>(store);
  for (const auto& id : ids) {
    bool found = std::any_of(tasks.begin(), tasks.end(),
                             [&](const auto& task) { return task.id == id && task.session_id == session_id; });
    if (!found) return make_error(std::string(kTaskNotInSession));
  }
  return ok_status();
}

std::string owner_thread_id(const CollabTaskRecord& task) {
  return task.runtime_task_id ? *task.runtime_task_id : "executor:" + task.id;
}

int64_t speech_priority(std::string_view report_type) {
  if (report_type == "completion") return 90;
  if (report_type == "failure" || report_type == "blocker") return 80;
  if (report_type == "milestone") return 60;
  return 40;
}

int64_t item_priority(const Json& item) {
  if (!item.is_object()) return 0;
  auto it = item.find("priority");
  if (it == item.end() || !it->is_number_integer()) return 0;
  return it->get<int64_t>();
}

Json& array_member(Json& object, const char* key) {
  Json& value = object[key];
  if (!value.is_array()) value = Json::array();
  return value;
}

}  // namespace

CollabTaskRecord* find_collab_task(AppStore& store, std::string_view task_id) {
  return collab_record_to_change<CollabTaskRecord>(store, task_id);
}

const CollabTaskRecord* find_collab_task(const AppStore& store, std::string_view task_id) {
  return collab_record<CollabTaskRecord>(store, task_id);
}

CollabTaskRecord* find_session_task(AppStore& store, std::string_view session_id, std::string_view task_id) {
  auto& tasks = store_list<CollabTaskRecord>(store);
  for (uint32_t at : collab_session_positions<CollabTaskRecord>(store, session_id)) {
    if (tasks[at].id == task_id) return &tasks[at];
  }
  return nullptr;
}

bool task_lacks_defaults(const CollabTaskRecord& task) {
  return is_blank(task.source) || is_blank(task.status) || is_blank(task.task_type) || task.attempt < 1 ||
         task.max_attempts < 1;
}

void fill_task_defaults(CollabTaskRecord& task) {
  if (is_blank(task.source)) task.source = "user_board";
  if (is_blank(task.status)) task.status = "todo";
  if (is_blank(task.task_type)) task.task_type = "work";
  if (task.attempt < 1) task.attempt = 1;
  if (task.max_attempts < 1) task.max_attempts = 1;
}

void set_collab_task_status(CollabTaskRecord& task, const std::string& status, int64_t now) {
  task.status = status;
  task.updated_at = now;
  if ((status == "running" || status == "blocked") && !task.started_at) task.started_at = now;
  if (status == "completed" || status == "cancelled" || status == "failed") task.completed_at = now;
}

bool is_active_task_status(std::string_view status) {
  return status == "in_progress" || status == "running" || status == "working" || status == "blocked";
}

bool is_allowed_task_transition(std::string_view from, std::string_view to) {
  if (from == to) return true;
  auto any = [&](std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), to) != allowed.end();
  };
  if (from == "todo" || from == "ready" || from == "queued" || from == "backlog") {
    return any({"claimed", "running", "waiting_for_review", "cancelled"});
  }
  if (from == "claimed") return any({"running", "waiting_for_review", "completed", "failed", "cancelled"});
  if (from == "running") return any({"blocked", "waiting_for_review", "completed", "failed", "cancelled"});
  if (from == "blocked") return any({"claimed", "running", "waiting_for_review", "failed", "cancelled"});
  if (from == "waiting_for_review") return any({"claimed", "running", "completed", "failed", "cancelled"});
  if (from == "failed") return any({"queued", "cancelled"});
  return false;
}

std::string task_transition_error(std::string_view from, std::string_view to) {
  return "非法任务状态变更：" + std::string(from) + " -> " + std::string(to);
}

bool task_held_for_review(const AppStore& store, const CollabTaskRecord& task) {
  if (task.status != "waiting_for_review") return false;
  const auto& dockets = store_list<ReviewDocketRecord>(store);
  return std::any_of(dockets.begin(), dockets.end(), [&](const ReviewDocketRecord& docket) {
    return docket.status == "pending" && docket.task_id == task.id;
  });
}

Status check_task_transition(const AppStore& store, const CollabTaskRecord& task, std::string_view to,
                             TaskMover mover) {
  if (!is_allowed_task_transition(task.status, to)) return make_error(task_transition_error(task.status, to));
  if (task.status != to && mover != TaskMover::kReviewDecision && task_held_for_review(store, task))
    return make_error(task_transition_error(task.status, to));
  return ok_status();
}

Status check_member_executor_capacity(const AppStore& store, std::string_view session_id, std::string_view member_id,
                                      std::string_view target_status,
                                      std::optional<std::string_view> left_out_task_id) {
  if (!is_active_task_status(target_status)) return ok_status();
  const auto* member = find_session_member(store_list<CollabMemberRecord>(store), session_id, member_id);
  if (!member) return make_error(std::string(kMemberNotInSession));
  int64_t count = 0;
  for (const auto& task : store_list<CollabTaskRecord>(store)) {
    if (task.session_id != session_id || task.member_id != member_id) continue;
    if (!is_active_task_status(task.status)) continue;
    if (left_out_task_id && task.id == *left_out_task_id) continue;
    ++count;
  }
  int64_t limit = 5;
  Json card = member_agent_card(*member);
  auto capacity = card.find("capacity");
  if (capacity != card.end() && capacity->is_object()) {
    auto max = capacity->find("maxExecutorThreads");
    if (max != capacity->end() && max->is_number_integer() && max->get<int64_t>() > 0) limit = max->get<int64_t>();
  }
  if (count < limit) return ok_status();
  return make_error("成员 " + member->display_name + " 的后台执行线程已满：" + std::to_string(count) + "/" +
                    std::to_string(limit));
}

void sync_task_blocks(std::vector<CollabTaskRecord>& tasks, std::string_view session_id) {
  std::unordered_set<std::string> ids;
  for (const auto& task : tasks) {
    if (task.session_id == session_id) ids.insert(task.id);
  }
  for (auto& task : tasks) {
    if (task.session_id != session_id) continue;
    std::erase_if(task.blocks_task_ids, [&](const std::string& id) { return ids.contains(id); });
  }
  for (const auto& task : tasks) {
    if (task.session_id != session_id) continue;
    for (const auto& dependency : task.depends_on_task_ids) {
      if (!ids.contains(dependency)) continue;
      for (auto& target : tasks) {
        if (target.session_id == session_id && target.id == dependency) {
          if (!contains_text(target.blocks_task_ids, task.id)) target.blocks_task_ids.push_back(task.id);
          break;
        }
      }
    }
  }
}

void release_ready_tasks(std::vector<CollabTaskRecord>& tasks, std::string_view session_id, int64_t now) {
  std::unordered_set<std::string> completed;
  for (const auto& task : tasks) {
    if (task.session_id == session_id && task.status == "completed") completed.insert(task.id);
  }
  for (auto& task : tasks) {
    if (task.session_id != session_id || task.depends_on_task_ids.empty()) continue;
    if (task.status != "todo" && task.status != "backlog" && task.status != "blocked") continue;
    bool all_done = std::all_of(task.depends_on_task_ids.begin(), task.depends_on_task_ids.end(),
                                [&](const std::string& id) { return completed.contains(id); });
    if (!all_done) continue;
    task.status = "ready";
    std::erase_if(task.blocked_by_task_ids, [&](const std::string& id) { return completed.contains(id); });
    task.updated_at = now;
  }
}

void update_member_task_plan(CollabMemberRecord& member, const CollabTaskRecord& task,
                             const CollabProgressReportRecord* report, int64_t now) {
  Json metadata = member.metadata.is_object() ? member.metadata : Json::object();
  const Json* existing = metadata.contains("memberTaskPlan") ? &metadata["memberTaskPlan"] : nullptr;
  Json plan = build_member_task_plan(member.id, member.session_id, existing);

  Json& entries = array_member(plan, "tasks");
  Json entry = Json::object();
  std::optional<size_t> index;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Json& item = entries[i];
    if (item.is_object() && item.contains("taskId") && item["taskId"].is_string() &&
        item["taskId"].get_ref<const std::string&>() == task.id) {
      entry = item;
      index = i;
      break;
    }
  }
  entry["taskId"] = task.id;
  entry["status"] = task.status;
  entry["objective"] = task.objective;
  entry["ownerThreadId"] = owner_thread_id(task);
  Json refs = Json::array();
  for (const auto& id : task.artifact_ids) refs.push_back(Json{{"id", id}});
  for (const auto& artifact : task.artifacts) refs.push_back(artifact);
  entry["artifactRefs"] = std::move(refs);
  if (report) {
    entry["lastReportId"] = report->id;
    entry["lastEvidence"] = report->payload.is_null() ? Json::object() : report->payload;
    entry["nextSteps"] = Json(report->next_steps);
    entry["blockers"] = Json(report->blockers);
  } else {
    for (const char* key : {"nextSteps", "blockers", "lastEvidence"}) {
      if (!entry.contains(key)) entry[key] = Json::array();
    }
  }
  if (index) {
    entries[*index] = std::move(entry);
  } else {
    entries.push_back(std::move(entry));
  }

  Json& executors = array_member(plan, "activeExecutors");
  remove_entries_for_task(executors, task);
  if (is_active_task_status(task.status)) {
    executors.push_back(Json{{"taskId", task.id},
                             {"threadId", owner_thread_id(task)},
                             {"status", task.status},
                             {"updatedAt", task.updated_at}});
  }

  if (report) {
    Json& queue = array_member(plan, "speechQueue");
    queue.push_back(Json{{"reason", report->report_type},
                         {"priority", speech_priority(report->report_type)},
                         {"summary", report->summary},
                         {"taskId", report->task_id ? Json(*report->task_id) : Json()},
                         {"createdAt", now}});
    if (queue.size() >= 2) {
      auto& items = queue.get_ref<Json::array_t&>();
      std::stable_sort(items.begin(), items.end(),
                       [](const Json& a, const Json& b) { return item_priority(a) > item_priority(b); });
      if (items.size() > 20) items.resize(20);
    }
  }
  metadata["memberTaskPlan"] = std::move(plan);
  member.metadata = std::move(metadata);
}

void remove_task_from_member_plan(std::vector<CollabMemberRecord>& members, std::string_view session_id,
                                  std::string_view member_id, std::string_view task_id) {
  CollabMemberRecord* member = find_session_member(members, session_id, member_id);
  if (!member) return;
  Json metadata = member->metadata.is_object() ? member->metadata : Json::object();
  auto plan = metadata.find("memberTaskPlan");
  if (plan != metadata.end() && plan->is_object()) {
    for (const char* key : {"tasks", "activeExecutors"}) {
      auto list = plan->find(key);
      if (list != plan->end()) remove_entries_for_task_id(*list, task_id);
    }
  }
  member->metadata = std::move(metadata);
}

void follow_task_in_member_plans(AppStore& store, const CollabTaskRecord& task,
                                 const std::optional<std::string>& old_member_id, int64_t now) {
  auto& members = store_list<CollabMemberRecord>(store);
  if (task.member_id) {
    if (auto* member = find_session_member(members, task.session_id, *task.member_id)) {
      update_member_task_plan(*member, task, nullptr, now);
    }
  }
  if (old_member_id && task.member_id != old_member_id) {
    remove_task_from_member_plan(members, task.session_id, *old_member_id, task.id);
  }
}

Result<CollabTaskRecord> collab_create_task(AppStore& store, const Json& payload) {
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  if (!find_collab_session(store, *session_id)) return make_error(std::string(kSessionMissing));
  const auto& members = store_list<CollabMemberRecord>(store);
  auto member_id = collab_text(payload, {"memberId"});
  if (member_id && !find_session_member(members, *session_id, *member_id)) {
    return make_error(std::string(kMemberNotInSession));
  }
  auto reviewer_id = collab_text(payload, {"reviewerMemberId"});
  if (reviewer_id) {
    if (!find_session_member(members, *session_id, *reviewer_id)) return make_error(std::string(kMemberNotInSession));
    if (member_id == reviewer_id) return make_error("任务负责人不能同时作为 reviewer");
  }
  auto depends = collab_text_list(payload, "dependsOnTaskIds");
  ZARVO_TRY_STATUS(check_dependencies(store, *session_id, depends));
  std::string objective = collab_text_or(payload, {"objective", "goal"}, "执行协作任务");
  std::string status = collab_text_or(payload, {"status"}, "todo");
  if (member_id) ZARVO_TRY_STATUS(check_member_executor_capacity(store, *session_id, *member_id, status, std::nullopt));

  int64_t now = collab_now();
  auto& tasks = store_list<CollabTaskRecord>(store);
  CollabTaskRecord task;
  task.id = collab_unique_id<CollabTaskRecord>(store, "collab-task", now);
  task.session_id = *session_id;
  task.parent_task_id = collab_text(payload, {"parentTaskId"});
  task.source = collab_text_or(payload, {"source"}, "user_board");
  task.member_id = member_id;
  task.assignee_agent_id = collab_text(payload, {"assigneeAgentId"});
  task.reviewer_member_id = reviewer_id;
  task.title = collab_text(payload, {"title"}).value_or(collab_title_from(objective, 56));
  task.description = collab_text(payload, {"description"}).value_or(objective);
  task.objective = objective;
  task.status = status;
  task.priority = collab_int(payload, "priority").value_or(0);
  task.task_type = collab_text_or(payload, {"taskType"}, "work");
  task.depends_on_task_ids = std::move(depends);
  task.blocked_by_task_ids = collab_text_list(payload, "blockedByTaskIds");
  task.blocks_task_ids = collab_text_list(payload, "blocksTaskIds");
  task.runtime_task_id = collab_text(payload, {"runtimeTaskId"});
  task.external_task_ref = collab_text(payload, {"externalTaskRef"});
  task.attempt = attempt_value(collab_int(payload, "attempt"));
  task.max_attempts = attempt_value(collab_int(payload, "maxAttempts"));
  task.lease_owner = collab_text(payload, {"leaseOwner"});
  task.lease_expires_at = collab_int(payload, "leaseExpiresAt");
  task.session_resume_id = collab_text(payload, {"sessionResumeId"});
  task.work_dir = collab_text(payload, {"workDir"});
  task.failure_reason = collab_text(payload, {"failureReason"});
  if (auto percent = collab_int(payload, "progressPercent")) task.progress_percent = clamp_percent(*percent);
  if (const Json* artifacts = collab_member(payload, "artifacts"); artifacts && artifacts->is_array()) {
    task.artifacts = artifacts->get<std::vector<Json>>();
  }
  task.artifact_ids = collab_text_list(payload, "artifactIds");
  task.due_at = collab_int(payload, "dueAt");
  if (auto metadata = collab_object(payload, "metadata")) task.metadata = std::move(*metadata);
  task.created_at = now;
  task.updated_at = now;
  std::string id = task.id;
  tasks.push_back(std::move(task));
  sync_task_blocks(tasks, *session_id);
  release_ready_tasks(tasks, *session_id, now);
  CollabTaskRecord copy = *find_collab_task(store, id);
  follow_task_in_member_plans(store, copy, std::nullopt, now);
  touch_collab_session(store, *session_id, now);
  return copy;
}

Result<CollabTaskRecord> collab_update_task(AppStore& store, const Json& payload) {
  return collab_update_task(store, payload, TaskMover::kAnyone);
}

Result<CollabTaskRecord> collab_update_task(AppStore& store, const Json& payload, TaskMover mover) {
  auto task_id = collab_text(payload, {"taskId"});
  if (!task_id) return make_error(collab_missing("taskId"));
  CollabTaskRecord* stored = find_collab_task(store, *task_id);
  if (!stored) return make_error(std::string(kTaskMissing));
  const std::string session_id = stored->session_id;
  const auto& members = store_list<CollabMemberRecord>(store);
  auto member_id = collab_text(payload, {"memberId"});
  if (member_id && !find_session_member(members, session_id, *member_id)) {
    return make_error(std::string(kMemberNotInSession));
  }
  auto reviewer_id = collab_text(payload, {"reviewerMemberId"});
  if (reviewer_id) {
    if (!find_session_member(members, session_id, *reviewer_id)) return make_error(std::string(kMemberNotInSession));
    auto owner = member_id ? member_id : stored->member_id;
    if (owner == reviewer_id) return make_error("任务负责人不能同时作为 reviewer");
  }
  if (const Json* depends = collab_member(payload, "dependsOnTaskIds"); depends && depends->is_array()) {
    ZARVO_TRY_STATUS(check_dependencies(store, session_id, collab_text_list(*depends)));
  }
  std::optional<std::string> effective_member = collab_has_key(payload, "memberId") ? member_id : stored->member_id;
  auto new_status = collab_text(payload, {"status"});
  // The status change is checked with the others, before anything is written.
  CollabTaskRecord filled = *stored;
  fill_task_defaults(filled);
  std::string effective_status = new_status.value_or(filled.status);
  if (effective_member) {
    ZARVO_TRY_STATUS(check_member_executor_capacity(store, session_id, *effective_member, effective_status, *task_id));
  }
  if (new_status) ZARVO_TRY_STATUS(check_task_transition(store, filled, *new_status, mover));

  int64_t now = collab_now();
  CollabTaskRecord& task = *stored;
  std::optional<std::string> old_member = task.member_id;
  fill_task_defaults(task);
  auto set_text = [&](std::string& field, std::initializer_list<std::string_view> keys) {
    if (auto text = collab_text(payload, keys)) field = *text;
  };
  auto set_optional = [&](std::optional<std::string>& field, std::initializer_list<std::string_view> keys) {
    if (auto text = collab_text(payload, keys)) field = *text;
  };
  auto set_or_clear = [&](std::optional<std::string>& field, std::string_view key) {
    if (collab_has_key(payload, key)) field = collab_text(payload, {key});
  };
  set_text(task.title, {"title"});
  set_text(task.objective, {"objective", "goal"});
  set_text(task.description, {"description"});
  set_text(task.task_type, {"taskType"});
  set_text(task.source, {"source"});
  set_optional(task.runtime_task_id, {"runtimeTaskId"});
  set_optional(task.external_task_ref, {"externalTaskRef"});
  set_optional(task.result_summary, {"resultSummary"});
  set_or_clear(task.member_id, "memberId");
  set_or_clear(task.assignee_agent_id, "assigneeAgentId");
  set_or_clear(task.reviewer_member_id, "reviewerMemberId");
  set_or_clear(task.lease_owner, "leaseOwner");
  set_or_clear(task.session_resume_id, "sessionResumeId");
  set_or_clear(task.work_dir, "workDir");
  set_or_clear(task.failure_reason, "failureReason");
  if (auto priority = collab_int(payload, "priority")) task.priority = *priority;
  if (auto attempt = collab_int(payload, "attempt")) task.attempt = attempt_value(attempt);
  if (auto max = collab_int(payload, "maxAttempts")) task.max_attempts = attempt_value(max);
  if (auto due = collab_int(payload, "dueAt")) task.due_at = *due;
  if (auto percent = collab_int(payload, "progressPercent")) task.progress_percent = clamp_percent(*percent);
  if (collab_has_key(payload, "leaseExpiresAt")) task.lease_expires_at = collab_int(payload, "leaseExpiresAt");
  if (collab_has_key(payload, "dependsOnTaskIds"))
    task.depends_on_task_ids = collab_text_list(payload, "dependsOnTaskIds");
  if (collab_has_key(payload, "blockedByTaskIds"))
    task.blocked_by_task_ids = collab_text_list(payload, "blockedByTaskIds");
  if (collab_has_key(payload, "blocksTaskIds")) task.blocks_task_ids = collab_text_list(payload, "blocksTaskIds");
  if (collab_has_key(payload, "artifactIds")) task.artifact_ids = collab_text_list(payload, "artifactIds");
  if (const Json* artifacts = collab_member(payload, "artifacts"); artifacts && artifacts->is_array()) {
    // A task's report archive entries stay when its artifacts are replaced.
    std::vector<Json> next = artifacts->get<std::vector<Json>>();
    keep_report_archives(task.artifacts, next);
    task.artifacts = std::move(next);
  }
  if (auto metadata = collab_object(payload, "metadata")) task.metadata = std::move(*metadata);
  if (new_status) {
    set_collab_task_status(task, *new_status, now);
  } else {
    task.updated_at = now;
  }
  auto& tasks = store_list<CollabTaskRecord>(store);
  sync_task_blocks(tasks, session_id);
  release_ready_tasks(tasks, session_id, now);
  CollabTaskRecord copy = *find_collab_task(store, *task_id);
  follow_task_in_member_plans(store, copy, old_member, now);
  touch_collab_session(store, session_id, now);
  return copy;
}

std::vector<const CollabTaskRecord*> collab_session_task_order(const AppStore& store, std::string_view session_id) {
  std::vector<const CollabTaskRecord*> out;
  const auto& tasks = store_list<CollabTaskRecord>(store);
  const auto& positions = collab_session_positions<CollabTaskRecord>(store, session_id);
  out.reserve(positions.size());
  for (uint32_t at : positions) out.push_back(&tasks[at]);
  // The defaults fill blank texts and counts only, never the priority or the
  // creation time the order reads.
  std::stable_sort(out.begin(), out.end(), [](const CollabTaskRecord* a, const CollabTaskRecord* b) {
    if (a->priority != b->priority) return a->priority > b->priority;
    return a->created_at < b->created_at;
  });
  return out;
}

std::vector<CollabTaskRecord> collab_list_session_tasks(const AppStore& store, std::string_view session_id) {
  std::vector<CollabTaskRecord> out;
  for (const CollabTaskRecord* task : collab_session_task_order(store, session_id)) {
    out.push_back(*task);
    fill_task_defaults(out.back());
  }
  return out;
}

}  // namespace zarvo
