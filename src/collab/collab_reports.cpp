#include "collab/collab_reports.h"

#include <algorithm>
#include <unordered_set>

#include "app_state/store_lists.h"
#include "collab/collab_entries.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

std::string derived_report_type(std::string_view status) {
  if (status == "failed") return "failure";
  if (status == "completed") return "completion";
  if (status == "blocked") return "blocker";
  return "periodic";
}

bool is_report_task_status(std::string_view status) {
  return status == "todo" || status == "running" || status == "blocked" || status == "failed" ||
         status == "completed" || status == "cancelled";
}

Json completion_claim(const CollabProgressReportRecord& report, const Json& payload) {
  Json refs = Json::array();
  for (const auto& artifact : report.artifacts) refs.push_back(artifact);
  for (const auto& id : report.artifact_ids) refs.push_back(id);
  const Json* evidence = collab_member(payload, "evidence");
  auto handoff = collab_text(payload, {"handoff"});
  Json risks = Json::array();
  for (auto& risk : collab_text_list(payload, "risks")) risks.push_back(std::move(risk));
  return Json{
      {"sessionId", report.session_id},  {"taskId", report.task_id ? Json(*report.task_id) : Json()},
      {"memberId", report.member_id},    {"status", "completed"},
      {"summary", report.summary},       {"evidence", evidence && evidence->is_array() ? *evidence : Json::array()},
      {"artifactRefs", std::move(refs)}, {"handoff", handoff ? Json(*handoff) : Json()},
      {"risks", std::move(risks)}};
}

// Takes the oldest reports of the task out of the list past the bound and
// appends their summaries to the task as one archive entry.
void bound_task_reports(AppStore& store, CollabTaskRecord& task, int64_t now) {
  auto& reports = store_list<CollabProgressReportRecord>(store);
  size_t count = 0;
  for (const auto& report : reports) {
    if (report.session_id == task.session_id && report.task_id == task.id) ++count;
  }
  if (count <= kReportsKeptPerTask) return;
  size_t excess = count - kReportsKeptPerTask;
  std::unordered_set<std::string> archived;
  std::vector<size_t> positions;
  for (size_t i = 0; i < reports.size() && positions.size() < excess; ++i) {
    if (reports[i].session_id == task.session_id && reports[i].task_id == task.id) {
      positions.push_back(i);
      archived.insert(reports[i].id);
    }
  }
  Json summaries = report_archive_summaries(reports, archived);
  std::unordered_set<size_t> removed(positions.begin(), positions.end());
  size_t index = 0;
  mark_collab_list_changed<CollabProgressReportRecord>(store);
  std::erase_if(reports, [&](const CollabProgressReportRecord&) { return removed.contains(index++); });
  task.artifacts.push_back(Json{{"kind", "collab-report-archive"},
                                {"removedCount", static_cast<int64_t>(positions.size())},
                                {"archivedAt", now},
                                {"reports", std::move(summaries)}});
}

}  // namespace

std::string member_status_for_report(std::string_view status) {
  if (status == "failed" || status == "completed" || status == "blocked") return std::string(status);
  if (status == "cancelled") return "idle";
  return "working";
}

Result<CollabProgressReportRecord> collab_submit_report(AppStore& store, const Json& payload) {
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  auto member_id = collab_text(payload, {"memberId"});
  if (!member_id) return make_error(collab_missing("memberId"));
  if (!find_collab_session(store, *session_id)) return make_error(std::string(kSessionMissing));
  auto& members = store_list<CollabMemberRecord>(store);
  CollabMemberRecord* member = find_session_member(members, *session_id, *member_id);
  if (!member) return make_error(std::string(kMemberNotInSession));
  auto task_id = collab_text(payload, {"taskId"});
  if (task_id && !find_session_task(store, *session_id, *task_id)) return make_error(std::string(kTaskNotInSession));
  // A report moves no task its review docket holds.
  if (task_id) {
    const std::string status = collab_text_or(payload, {"status"}, "reported");
    CollabTaskRecord filled = *find_session_task(store, *session_id, *task_id);
    fill_task_defaults(filled);
    if (is_report_task_status(status) && status != filled.status && task_held_for_review(store, filled))
      return make_error(task_transition_error(filled.status, status));
  }

  int64_t now = collab_now();
  auto& reports = store_list<CollabProgressReportRecord>(store);
  CollabProgressReportRecord report;
  report.id = collab_unique_id<CollabProgressReportRecord>(store, "collab-report", now);
  report.session_id = *session_id;
  report.member_id = *member_id;
  report.task_id = task_id;
  report.status = collab_text_or(payload, {"status"}, "reported");
  report.summary = collab_text_or(payload, {"summary"}, "");
  report.report_type = collab_text(payload, {"reportType"}).value_or(derived_report_type(report.status));
  report.next_action = collab_text(payload, {"nextAction"});
  report.next_steps = collab_text_list(payload, "nextSteps");
  if (auto percent = collab_int(payload, "progressPercent"))
    report.progress_percent = std::clamp<int64_t>(*percent, 0, 100);
  report.blockers = collab_text_list(payload, "blockers");
  if (const Json* artifacts = collab_member(payload, "artifacts"); artifacts && artifacts->is_array()) {
    report.artifacts = artifacts->get<std::vector<Json>>();
  }
  report.artifact_ids = collab_text_list(payload, "artifactIds");
  auto given_payload = collab_object(payload, "payload");
  if (report.status == "completed") {
    Json claim_payload = given_payload.value_or(Json::object());
    claim_payload["completionClaim"] = completion_claim(report, payload);
    report.payload = std::move(claim_payload);
  } else if (given_payload) {
    report.payload = std::move(*given_payload);
  }
  report.created_at = now;
  reports.push_back(report);

  CollabTaskRecord* task = task_id ? find_session_task(store, *session_id, *task_id) : nullptr;
  if (task) bound_task_reports(store, *task, now);

  member->status = collab_text(payload, {"memberStatus"}).value_or(member_status_for_report(report.status));
  if (task_id) member->current_task_id = task_id;
  member->last_seen_at = now;
  member->last_report_at = now;
  member->updated_at = now;

  if (task) {
    if (is_report_task_status(report.status)) {
      set_collab_task_status(*task, report.status, now);
    } else {
      task->updated_at = now;
    }
    if (!report.summary.empty()) task->result_summary = report.summary;
    bool adds = report.report_type == "artifact";
    if (!report.artifacts.empty()) {
      if (adds) {
        task->artifacts.insert(task->artifacts.end(), report.artifacts.begin(), report.artifacts.end());
      } else {
        std::vector<Json> next = report.artifacts;
        keep_report_archives(task->artifacts, next);
        task->artifacts = std::move(next);
      }
    }
    if (!report.artifact_ids.empty()) {
      if (adds) {
        for (const auto& id : report.artifact_ids) {
          if (std::find(task->artifact_ids.begin(), task->artifact_ids.end(), id) == task->artifact_ids.end()) {
            task->artifact_ids.push_back(id);
          }
        }
      } else {
        task->artifact_ids = report.artifact_ids;
      }
    }
    if (report.progress_percent) task->progress_percent = report.progress_percent;
    update_member_task_plan(*member, *task, &report, now);
  }
  if (report.status == "completed") release_ready_tasks(store_list<CollabTaskRecord>(store), *session_id, now);
  touch_collab_session(store, *session_id, now);
  return report;
}

std::vector<CollabProgressReportRecord> collab_list_reports(const AppStore& store, std::string_view session_id,
                                                            const std::optional<std::string>& task_id,
                                                            const std::optional<std::string>& member_id,
                                                            std::optional<int64_t> limit) {
  std::vector<CollabProgressReportRecord> out;
  for (const auto& report : store_list<CollabProgressReportRecord>(store)) {
    if (report.session_id != session_id) continue;
    if (task_id && report.task_id != task_id) continue;
    if (member_id && report.member_id != *member_id) continue;
    out.push_back(report);
  }
  return newest_by_created(std::move(out), limit);
}

}  // namespace zarvo
