// One tick of progress reporting for a session: each working member that has
// not reported for a full cycle is asked through the mailbox, one silent for
// more than two cycles gets a stale blocker report, and the outcome says
// whether the coordinator should wake. Nothing runs it on a timer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

struct AppStore;
struct AppState;
struct CollabMemberRecord;

struct TeamWakeTickOutcome {
  int64_t requested_report_count = 0;
  int64_t stale_report_count = 0;
  bool coordinator_should_wake = false;
  int64_t settled_member_count = 0;
  int64_t active_member_count = 0;

  static constexpr std::string_view record_name = "TeamWakeTickOutcome";
  template <class Self = TeamWakeTickOutcome>
  static constexpr auto record_fields() {
    return std::tuple{field("requestedReportCount", &Self::requested_report_count),
                      field("staleReportCount", &Self::stale_report_count),
                      field("coordinatorShouldWake", &Self::coordinator_should_wake),
                      field("settledMemberCount", &Self::settled_member_count),
                      field("activeMemberCount", &Self::active_member_count)};
  }
};

bool is_settled_member_status(std::string_view status);
// The larger of progressIntervalMs and 1,000 × reportIntervalSeconds (at least
// one second), saturating instead of overflowing.
int64_t member_report_cycle(const CollabMemberRecord& member);
// The tick on the locked store.
Result<TeamWakeTickOutcome> tick_progress_reports(AppStore& store, const std::string& session_id);
Json team_wake_tick_outcome_to_value(const TeamWakeTickOutcome& outcome);
Result<Json> team_runtime_tick_reports(AppState& state, const Json& payload);

inline constexpr std::string_view kTickRequestBody = "进度汇报时间到：请提交当前进展、阻塞点、下一步和产物。";
inline constexpr std::string_view kStaleReportSummary = "成员超过两个汇报周期未更新，系统生成停滞报告。";

}  // namespace zarvo
