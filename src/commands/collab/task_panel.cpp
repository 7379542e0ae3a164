#include "commands/collab/task_panel.h"

#include <algorithm>
#include <limits>
#include <map>

#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "helpers/time_texts.h"
#include "json/json_optional.h"
#include "records/collab_records.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"
#include "collab/collab_payload.h"

namespace zarvo {
namespace {

int status_rank(std::string_view status) {
  constexpr std::string_view kOrder[] = {"review", "blocked", "running", "queued", "failed", "paused", "completed"};
  for (int i = 0; i < 7; ++i) {
    if (kOrder[i] == status) return i;
  }
  return 7;
}

std::string collab_task_panel_status(std::string_view s) {
  if (s == "done" || s == "completed") return "completed";
  if (s == "active" || s == "working" || s == "running" || s == "in_progress") return "running";
  if (s == "review" || s == "reviewing" || s == "waiting_for_review") return "review";
  if (s == "failed" || s == "cancelled") return "failed";
  if (s == "paused" || s == "archived") return "paused";
  if (s == "blocked") return "blocked";
  return "queued";
}

std::optional<int64_t> payload_int(const Json& payload, const char* key) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::numeric_limits<int64_t>::max();
  }
  return it->get<int64_t>();
}

std::string job_definition_panel_status(const TorvaneJobDefinitionRecord& definition,
                                        const TorvaneJobExecutionRecord* latest) {
  if (definition.payload.is_object()) {
    auto cooldown = definition.payload.find("cooldown");
    if (cooldown != definition.payload.end() && cooldown->is_object()) {
      auto state = cooldown->find("state");
      if (state != cooldown->end() && state->is_string() && state->get_ref<const std::string&>() == "active") {
        return definition.requires_confirmation ? "queued" : "blocked";
      }
    }
  }
  if (definition.requires_confirmation) return "queued";
  if (latest) {
    const auto& s = latest->status;
    if (s == "leased" || s == "running" || s == "retrying") return "running";
    if (s == "failed" || s == "dead_lettered") return "failed";
    if (s == "completed" || s == "succeeded") return "completed";
  }
  return definition.enabled ? "queued" : "paused";
}

std::string job_definition_panel_summary(const TorvaneJobDefinitionRecord& definition) {
  for (const char* key : {"goal", "prompt", "objective", "stepPrompt"}) {
    if (auto text = collab_text(definition.payload, {key})) return *text;
  }
  return "当前任务没有附带说明内容。";
}

// completedRounds × 100 / totalRounds, without overflow, within 0…100.
int64_t rounds_progress(const Json& payload) {
  auto total = payload_int(payload, "totalRounds");
  if (!total || *total <= 0) return 0;
  int64_t done = payload_int(payload, "completedRounds").value_or(0);
  if (done <= 0) return 0;
  if (done >= *total) return 100;
  return static_cast<int64_t>(static_cast<__int128>(done) * 100 / *total);
}

Json common_item(std::string id, const char* source, std::string label, std::string source_id) {
  return Json{{"id", std::move(id)},
              {"source", source},
              {"sourceLabel", std::move(label)},
              {"sourceId", std::move(source_id)}};
}

}  // namespace

Json build_task_panel(const AppStore& store, size_t limit) {
  const auto& dockets = store_list<ReviewDocketRecord>(store);
  std::map<std::string, int64_t> pending;
  for (const auto& docket : dockets) {
    if (docket.status == "pending" && docket.task_id) ++pending[*docket.task_id];
  }
  std::vector<Json> items;
  for (const auto& docket : dockets) {
    if (docket.status != "pending") continue;
    Json item = common_item("approval:" + docket.id, "approval", "审批", docket.id);
    item["title"] = docket.title.empty() ? "未命名审批" : docket.title;
    item["summary"] = docket.summary.empty() ? docket.body : docket.summary;
    item["status"] = "review";
    item["owner"] = docket.assigned_to_user_id.value_or("人工审批");
    item["sessionTitle"] = docket.source_kind;
    const auto& p = docket.priority;
    item["priorityLabel"] = p == "low" ? "低" : p == "high" ? "高" : p == "urgent" ? "紧急" : "普通";
    item["progress"] = 0;
    item["artifactCount"] = static_cast<int64_t>(docket.artifact_refs.size());
    item["updatedAt"] = docket.updated_at;
    item["createdAt"] = docket.created_at;
    item["reviewCount"] = 1;
    item["task"] = text_or_null(docket.task_id);
    item["decisionType"] = docket.decision_type;
    items.push_back(std::move(item));
  }

  const auto& sessions = store_list<CollabSessionRecord>(store);
  const auto& members = store_list<CollabMemberRecord>(store);
  const auto& reports = store_list<CollabProgressReportRecord>(store);
  for (const auto& task : store_list<CollabTaskRecord>(store)) {
    const CollabSessionRecord* session = nullptr;
    for (const auto& s : sessions) {
      if (s.id == task.session_id) {
        session = &s;
        break;
      }
    }
    const CollabMemberRecord* member = nullptr;
    if (task.member_id) {
      for (const auto& m : members) {
        if (m.id == *task.member_id) {
          member = &m;
          break;
        }
      }
    }
    const CollabProgressReportRecord* latest = nullptr;
    for (const auto& r : reports) {
      if (r.task_id && *r.task_id == task.id && (!latest || r.created_at >= latest->created_at)) latest = &r;
    }
    int64_t reviews = pending.contains(task.id) ? pending[task.id] : 0;
    Json item = common_item("collab:" + task.id, "collaboration", "团队", task.id);
    item["title"] = task.title.empty() ? "未命名协作任务" : task.title;
    item["summary"] = latest                      ? latest->summary
                      : task.result_summary       ? *task.result_summary
                      : !task.description.empty() ? task.description
                                                  : task.objective;
    item["status"] = reviews > 0 ? "review" : collab_task_panel_status(task.status);
    item["owner"] = member ? member->display_name : "未分配";
    item["sessionTitle"] = session ? (session->title.empty() ? session->objective : session->title) : "-";
    item["priorityLabel"] = task.priority < 1 ? "P0" : "P" + std::to_string(task.priority);
    auto progress = task.progress_percent ? task.progress_percent : latest ? latest->progress_percent : std::nullopt;
    item["progress"] = progress ? std::clamp<int64_t>(*progress, 0, 100) : 0;
    item["artifactCount"] = static_cast<int64_t>(task.artifacts.size() + task.artifact_ids.size());
    item["updatedAt"] = task.updated_at;
    item["createdAt"] = task.created_at;
    item["reviewCount"] = reviews;
    item["task"] = task.id;
    item["latestReportSummary"] = latest ? latest->summary : "";
    item["failureReason"] = text_or_null(task.failure_reason);
    items.push_back(std::move(item));
  }

  const auto& executions = store_list<TorvaneJobExecutionRecord>(store);
  for (const auto& definition : store_list<TorvaneJobDefinitionRecord>(store)) {
    const TorvaneJobExecutionRecord* latest = nullptr;
    for (const auto& e : executions) {
      if (e.definition_id == definition.id && (!latest || e.updated_at >= latest->updated_at)) latest = &e;
    }
    std::string status = job_definition_panel_status(definition, latest);
    Json item = common_item("torvane:" + definition.id, "torvane",
                            definition.kind == "long_cycle" ? "长周期" : "Torvane", definition.id);
    item["title"] = definition.title.empty() ? "未命名任务" : definition.title;
    item["summary"] = job_definition_panel_summary(definition);
    item["status"] = status;
    item["owner"] = definition.owner_scope.value_or("Torvane");
    item["sessionTitle"] = definition.source_kind.value_or(definition.kind);
    item["priorityLabel"] = definition.requires_confirmation ? "待确认" : definition.enabled ? "已启用" : "已停用";
    item["progress"] = definition.kind == "long_cycle" ? rounds_progress(definition.payload)
                       : status == "running"           ? 50
                       : status == "completed"         ? 100
                                                       : 0;
    item["artifactCount"] = latest ? static_cast<int64_t>(latest->artifacts.size()) : 0;
    item["updatedAt"] = parse_timestamp_millis(definition.updated_at).value_or(0);
    item["createdAt"] = parse_timestamp_millis(definition.created_at).value_or(0);
    item["reviewCount"] = 0;
    item["sourceTaskId"] = text_or_null(definition.source_task_id);
    item["definitionId"] = definition.id;
    item["latestExecution"] = latest ? Json{{"status", latest->status},
                                            {"scheduledForAt", text_or_null(latest->scheduled_for_at)},
                                            {"lastHeartbeatAt", text_or_null(latest->last_heartbeat_at)},
                                            {"lastError", text_or_null(latest->last_error)}}
                                     : Json();
    items.push_back(std::move(item));
  }

  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    int ra = status_rank(a["status"].get_ref<const std::string&>());
    int rb = status_rank(b["status"].get_ref<const std::string&>());
    if (ra != rb) return ra < rb;
    return a["updatedAt"].get<int64_t>() > b["updatedAt"].get<int64_t>();
  });
  if (items.size() > limit) items.resize(limit);
  Json listed = Json::array();
  for (auto& item : items) listed.push_back(std::move(item));
  int64_t count = static_cast<int64_t>(listed.size());
  return Json{{"success", true}, {"items", std::move(listed)}, {"count", count}};
}

Result<Json> task_panel_list(AppState& state, const Json& payload) {
  auto limit = collab_int(payload, "limit");
  size_t chosen = limit && *limit > 0 ? static_cast<size_t>(*limit) : kTaskPanelLimit;
  return with_store(state, [&](const AppStore& store) { return build_task_panel(store, chosen); });
}

}  // namespace zarvo
