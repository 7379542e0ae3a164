// The background task list: one entry per job definition (with its latest
// execution), per latest execution of a definition that is gone, and per
// headless runtime task, newest first.
#include "scheduler/background_task_listing.h"

#include <algorithm>
#include <map>

#include "app_state/store_lists.h"
#include "helpers/time_texts.h"
#include "json/json_optional.h"
#include "records/runtime_records.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

constexpr size_t kRuntimeTurns = 12;

const Json* text_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

bool has_member(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

Json text_member_or_null(const Json& object, const char* key) {
  const Json* text = text_member(object, key);
  return text ? *text : Json(nullptr);
}

std::string definition_kind_word(const std::string& kind) {
  if (kind == "scheduled") return "scheduled-task";
  if (kind == "long_cycle") return "long-cycle";
  return kind;
}

Json rfc3339_or_decimal(int64_t millis) {
  auto text = millis_to_rfc3339(millis);
  return text ? Json(*text) : Json(std::to_string(millis));
}

Json rfc3339_or_null(std::optional<int64_t> millis) {
  if (!millis) return nullptr;
  auto text = millis_to_rfc3339(*millis);
  return text ? Json(*text) : Json(nullptr);
}

Json execution_members(const TorvaneJobExecutionRecord& e, bool turns) {
  return Json{{"executionId", e.id},
              {"status", background_status_of_execution(e.status)},
              {"phase", execution_phase_label(e.status)},
              {"sessionId", text_or_null(e.session_id)},
              {"attemptCount", e.attempt_count},
              {"workerState", e.status},
              {"workerMode", e.worker_mode},
              {"workerLastHeartbeatAt", text_or_null(e.last_heartbeat_at)},
              {"cancelReason", text_or_null(e.cancel_reason)},
              {"deadLetteredAt", text_or_null(e.dead_lettered_at)},
              {"archivedAt", nullptr},
              {"rollbackState", "not_required"},
              {"createdAt", e.created_at},
              {"updatedAt", e.updated_at},
              {"completedAt", text_or_null(e.completed_at)},
              {"turns", turns ? Json(e.checkpoints) : Json::array()}};
}

Json definition_entry(const TorvaneJobDefinitionRecord& d, const TorvaneJobExecutionRecord* x, bool turns) {
  Json entry;
  if (x) {
    entry = execution_members(*x, turns);
    entry["id"] = x->id;
  } else {
    std::string worker = d.enabled ? "idle" : "cancelled";
    entry = Json{{"executionId", nullptr},
                 {"status", background_status_of_execution(worker)},
                 {"phase", execution_phase_label(worker)},
                 {"sessionId", nullptr},
                 {"attemptCount", 0},
                 {"workerState", worker},
                 {"workerMode", "main-process"},
                 {"workerLastHeartbeatAt", nullptr},
                 {"cancelReason", nullptr},
                 {"deadLetteredAt", nullptr},
                 {"archivedAt", nullptr},
                 {"rollbackState", "not_required"},
                 {"createdAt", d.created_at},
                 {"updatedAt", d.updated_at},
                 {"completedAt", nullptr},
                 {"turns", Json::array()}};
    entry["id"] = d.source_task_id ? *d.source_task_id : d.id;
  }
  entry["definitionId"] = d.id;
  entry["sourceTaskId"] = text_or_null(d.source_task_id);
  entry["kind"] = definition_kind_word(d.kind);
  entry["title"] = d.title;
  entry["contextId"] = text_or_null(d.owner_context_id);
  Json error = x && x->last_error ? Json(*x->last_error) : text_member_or_null(d.payload, "lastError");
  entry["error"] = error;
  const char* summary_key = has_member(d.payload, "objective") ? "objective" : "prompt";
  const Json* summary = text_member(d.payload, summary_key);
  entry["summary"] = summary ? *summary : Json("");
  if (x && x->output_summary) {
    entry["latestText"] = *x->output_summary;
  } else {
    const char* latest_key = has_member(d.payload, "stepPrompt") ? "stepPrompt" : "prompt";
    entry["latestText"] = text_member_or_null(d.payload, latest_key);
  }
  return entry;
}

Json orphan_entry(const TorvaneJobExecutionRecord& e, bool turns) {
  Json entry = execution_members(e, turns);
  entry["id"] = e.id;
  entry["definitionId"] = e.definition_id;
  entry["sourceTaskId"] = text_member_or_null(e.input_snapshot, "sourceTaskId");
  entry["kind"] = "headless-runtime";
  entry["title"] = e.output_summary ? *e.output_summary : "Orphaned execution";
  entry["contextId"] = nullptr;
  entry["error"] = text_or_null(e.last_error);
  entry["summary"] = text_member_or_null(e.input_snapshot, "prompt");
  entry["latestText"] = text_or_null(e.output_summary);
  return entry;
}

}  // namespace

std::string execution_phase_label(const std::string& status) {
  if (status == "queued" || status == "leased") return "queued";
  if (status == "failed" || status == "dead_lettered") return "failed";
  if (status == "succeeded" || status == "completed") return "completed";
  if (status == "cancelled") return "cancelled";
  return "thinking";
}

Json runtime_task_background_entry(const RuntimeTask& task, bool turns) {
  std::string status = "running";
  std::string phase = "updating";
  std::string worker = "running";
  if (task.status == "pending") {
    phase = "queued";
    worker = "queued";
  } else if (task.status == "failed") {
    status = phase = worker = "failed";
  } else if (task.status == "completed") {
    status = phase = "completed";
    worker = "succeeded";
  } else if (task.status == "cancelled") {
    status = phase = worker = "cancelled";
  }
  const Json* title = text_member(task.metadata, "title");
  Json summary = task.goal ? Json(*task.goal) : title ? *title : Json("后台任务");
  Json latest = nullptr;
  if (const Json* text = text_member(task.metadata, "latestText")) latest = *text;
  else if (!task.checkpoints.empty()) latest = task.checkpoints.back().summary;
  Json turn_list = Json::array();
  if (turns) {
    size_t count = std::min(task.checkpoints.size(), kRuntimeTurns);
    for (size_t i = 0; i < count; ++i) {
      const RuntimeCheckpoint& c = task.checkpoints[task.checkpoints.size() - 1 - i];
      turn_list.push_back(
          Json{{"id", c.id}, {"at", rfc3339_or_decimal(c.created_at)}, {"text", c.summary}, {"source", "system"}});
    }
  }
  return Json{{"id", task.id},
              {"definitionId", nullptr},
              {"executionId", task.id},
              {"sourceTaskId", task.id},
              {"kind", "headless-runtime"},
              {"title", title ? *title : Json("图片结果回传任务")},
              {"status", status},
              {"phase", phase},
              {"sessionId", text_or_null(task.owner_session_id)},
              {"contextId", nullptr},
              {"error", text_or_null(task.last_error)},
              {"summary", summary},
              {"latestText", latest},
              {"attemptCount", 0},
              {"workerState", worker},
              {"workerMode", "main-process"},
              {"workerLastHeartbeatAt", rfc3339_or_null(task.updated_at)},
              {"cancelReason", nullptr},
              {"deadLetteredAt", nullptr},
              {"archivedAt", nullptr},
              {"rollbackState", "not_required"},
              {"createdAt", rfc3339_or_decimal(task.created_at)},
              {"updatedAt", rfc3339_or_decimal(task.updated_at)},
              {"completedAt", rfc3339_or_null(task.completed_at)},
              {"turns", std::move(turn_list)}};
}

std::vector<Json> list_background_tasks(const AppStore& store, bool detailed) {
  const auto& executions = store_list<TorvaneJobExecutionRecord>(store);
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  std::map<std::string, const TorvaneJobExecutionRecord*> latest;
  for (const auto& e : executions) {
    if (e.archived_at) continue;
    auto [it, added] = latest.emplace(e.definition_id, &e);
    if (!added && e.updated_at > it->second->updated_at) it->second = &e;
  }
  std::vector<Json> entries;
  std::map<std::string, bool> known;
  for (const auto& d : definitions) {
    known[d.id] = true;
    auto it = latest.find(d.id);
    entries.push_back(definition_entry(d, it == latest.end() ? nullptr : it->second, detailed));
  }
  for (const auto& e : executions) {
    if (e.archived_at || known.count(e.definition_id) || latest[e.definition_id] != &e) continue;
    entries.push_back(orphan_entry(e, detailed));
  }
  for (const auto& task : store_list<RuntimeTask>(store))
    if (task.task_type != "media-followup") entries.push_back(runtime_task_background_entry(task, detailed));
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return a["updatedAt"].get_ref<const std::string&>() > b["updatedAt"].get_ref<const std::string&>();
  });
  return entries;
}

}  // namespace zarvo
