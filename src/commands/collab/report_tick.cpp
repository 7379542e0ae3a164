#include "commands/collab/report_tick.h"

#include <limits>

#include "app_state/store_lists.h"
#include "commands/collab/collab_frame.h"
#include "records/collab_records.h"
#include "collab/collab_mailbox.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_reports.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

int64_t saturating_mul(int64_t value, int64_t factor) { return value > kMax / factor ? kMax : value * factor; }

int64_t saturating_sub(int64_t a, int64_t b) {
  if (b < 0 && a > kMax + b) return kMax;
  if (b > 0 && a < std::numeric_limits<int64_t>::min() + b) return std::numeric_limits<int64_t>::min();
  return a - b;
}

bool is_finished_session(std::string_view status) {
  return status == "completed" || status == "archived" || status == "paused" || status == "failed";
}

bool is_working_member(std::string_view status) {
  return status == "active" || status == "running" || status == "working";
}

bool request_pending(const AppStore& store, const std::string& session_id, const std::string& member_id,
                     const std::optional<std::string>& task_id) {
  for (const auto& message : store_list<CollabMailboxMessageRecord>(store)) {
    if (message.session_id == session_id && message.to_member_id == member_id &&
        message.message_type == "report_request" && !message.read_at && message.task_id == task_id) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_settled_member_status(std::string_view status) {
  for (std::string_view word : {"idle", "failed", "pending", "blocked", "offline", "completed", "suspended"}) {
    if (status == word) return true;
  }
  return false;
}

int64_t member_report_cycle(const CollabMemberRecord& member) {
  int64_t seconds = member.report_interval_seconds < 1 ? 1 : member.report_interval_seconds;
  return std::max(member.progress_interval_ms, saturating_mul(seconds, 1000));
}

Result<TeamWakeTickOutcome> tick_progress_reports(AppStore& store, const std::string& session_id) {
  const CollabSessionRecord* session = find_collab_session(store, session_id);
  if (!session) return make_error(std::string(kSessionMissing));
  const std::string status = session->status;
  const std::optional<std::string> coordinator = session->coordinator_member_id;
  TeamWakeTickOutcome outcome;
  auto count_members = [&](bool finished) {
    for (const auto& member : store_list<CollabMemberRecord>(store)) {
      if (member.session_id != session_id) continue;
      if (is_settled_member_status(member.status)) {
        ++outcome.settled_member_count;
      } else if (!finished) {
        ++outcome.active_member_count;
      }
    }
  };
  if (is_finished_session(status)) {
    count_members(true);
    return outcome;
  }
  int64_t now = collab_now();
  std::vector<CollabMemberRecord> working;
  for (const auto& member : store_list<CollabMemberRecord>(store)) {
    if (member.session_id == session_id && is_working_member(member.status)) working.push_back(member);
  }
  for (const auto& member : working) {
    int64_t cycle = member_report_cycle(member);
    int64_t last = member.last_report_at ? *member.last_report_at : member.last_seen_at.value_or(0);
    int64_t elapsed = saturating_sub(now, last);
    if (elapsed < cycle) continue;
    // A current task that is no task of the session is reported without it,
    // so one stale id never stops every later tick.
    std::optional<std::string> task_id = member.current_task_id;
    if (task_id && !find_session_task(store, session_id, *task_id)) task_id.reset();
    if (request_pending(store, session_id, member.id, task_id)) continue;
    Json task = task_id ? Json(*task_id) : Json();
    ZARVO_TRY_STATUS(collab_request_report(
        store,
        Json{{"sessionId", session_id}, {"toMemberId", member.id}, {"taskId", task}, {"body", kTickRequestBody}}));
    ++outcome.requested_report_count;
    if (elapsed > saturating_mul(cycle, 2)) {
      ZARVO_TRY_STATUS(collab_submit_report(store, Json{{"sessionId", session_id},
                                                        {"memberId", member.id},
                                                        {"taskId", task},
                                                        {"status", "blocked"},
                                                        {"reportType", "blocker"},
                                                        {"summary", kStaleReportSummary},
                                                        {"blockers", Json::array({"progress_report_timeout"})}}));
      ++outcome.stale_report_count;
    }
  }
  count_members(false);
  outcome.coordinator_should_wake = true;
  for (const auto& member : store_list<CollabMemberRecord>(store)) {
    if (member.session_id != session_id || (coordinator && member.id == *coordinator)) continue;
    if (!is_settled_member_status(member.status)) outcome.coordinator_should_wake = false;
  }
  return outcome;
}

Json team_wake_tick_outcome_to_value(const TeamWakeTickOutcome& outcome) { return record_to_ordered_value(outcome); }

Result<Json> team_runtime_tick_reports(AppState& state, const Json& payload) {
  auto session_id = channel_text(payload, "sessionId");
  if (!session_id) return make_error(collab_missing("sessionId"));
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(TeamWakeTickOutcome outcome, tick_progress_reports(store, *session_id));
    Json value = team_wake_tick_outcome_to_value(outcome);
    return CollabChange{value,
                        {CollabEvent{"runtime:collab-report-tick", std::nullopt,
                                     Json{{"collabSessionId", *session_id}, {"outcome", value}}}}};
  });
}

}  // namespace zarvo
