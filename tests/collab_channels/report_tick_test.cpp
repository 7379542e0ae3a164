// The progress report tick: due members, pending requests, stale reports,
// saturating cycles, and the wake decision.
#include <gtest/gtest.h>

#include <limits>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "commands/collab/report_tick.h"
#include "collab/collab_mailbox.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"

namespace zarvo {
namespace {

constexpr int64_t kNow = 10'000'000'000;

struct Room {
  AppStore store;
  ScopedCollabClock clock{kNow};
  std::string session = collab_create_session(store, Json::object()).id;

  CollabMemberRecord& add(Json payload) {
    payload["sessionId"] = session;
    std::string id = collab_add_member(store, payload)->id;
    return *find_session_member(store_list<CollabMemberRecord>(store), session, id);
  }
  size_t requests() {
    size_t n = 0;
    for (const auto& m : store_list<CollabMailboxMessageRecord>(store)) n += m.message_type == "report_request";
    return n;
  }
};

TEST(ReportTick, CyclesSaturate) {
  CollabMemberRecord member;
  struct Case {
    int64_t ms, seconds, cycle;
  } cases[] = {{900000, 900, 900000},
               {0, 0, 1000},
               {60000, 30, 60000},
               {0, std::numeric_limits<int64_t>::max() / 10, std::numeric_limits<int64_t>::max()}};
  for (const auto& c : cases) {
    member.progress_interval_ms = c.ms;
    member.report_interval_seconds = c.seconds;
    EXPECT_EQ(member_report_cycle(member), c.cycle) << c.ms << " " << c.seconds;
  }
}

TEST(ReportTick, DueRequestsAndStaleReports) {
  struct Case {
    int64_t since;
    int64_t requests, stale;
  } cases[] = {{60000, 1, 0}, {120000, 1, 0}, {120001, 1, 1}, {59999, 0, 0}, {-5, 0, 0}};
  for (const auto& c : cases) {
    Room room;
    auto& member = room.add(Json{{"status", "working"}, {"progressIntervalMs", 60000}, {"reportIntervalSeconds", 30}});
    member.last_report_at = kNow - c.since;
    auto outcome = tick_progress_reports(room.store, room.session);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome->requested_report_count, c.requests) << c.since;
    EXPECT_EQ(outcome->stale_report_count, c.stale) << c.since;
  }
}

TEST(ReportTick, StaleTaskIdIsAskedWithoutItAndTheNextTickIsQuiet) {
  Room room;
  auto& member = room.add(Json{{"status", "working"}, {"currentTaskId", "gone"}});
  std::string id = member.id;
  auto first = tick_progress_reports(room.store, room.session);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->requested_report_count, 1);
  EXPECT_EQ(first->stale_report_count, 1);
  const auto& reports = store_list<CollabProgressReportRecord>(room.store);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].task_id);
  EXPECT_EQ(reports[0].blockers, std::vector<std::string>{"progress_report_timeout"});
  // The stale report settles the member in the same tick.
  EXPECT_EQ(first->settled_member_count, 1);
  EXPECT_EQ(first->active_member_count, 0);
  EXPECT_TRUE(first->coordinator_should_wake);
  auto second = tick_progress_reports(room.store, room.session);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->requested_report_count, 0);
  EXPECT_EQ(room.requests(), 1u);
  (void)id;
}

TEST(ReportTick, PendingRequestsPausedSessionsAndWaking) {
  Room room;
  auto& coordinator = room.add(Json{{"status", "working"}});
  std::string coordinator_id = coordinator.id;
  ASSERT_TRUE(collab_set_coordinator(room.store, Json{{"sessionId", room.session}, {"memberId", coordinator_id}}).ok());
  auto& worker = room.add(Json{{"status", "working"}});
  worker.last_report_at = kNow - 900000;
  std::string worker_id = worker.id;
  ASSERT_TRUE(collab_request_report(room.store, Json{{"sessionId", room.session}, {"toMemberId", worker_id}}).ok());
  auto outcome = tick_progress_reports(room.store, room.session);
  ASSERT_TRUE(outcome.ok());
  // The worker's request is pending; the coordinator is asked too.
  EXPECT_EQ(outcome->requested_report_count, 1);
  EXPECT_FALSE(outcome->coordinator_should_wake);

  ASSERT_TRUE(collab_set_session_status(room.store, room.session, "paused").ok());
  auto paused = tick_progress_reports(room.store, room.session);
  EXPECT_EQ(paused->requested_report_count, 0);
  EXPECT_EQ(paused->active_member_count, 0);
  EXPECT_FALSE(paused->coordinator_should_wake);
  EXPECT_EQ(tick_progress_reports(room.store, "nope").error(), "协作会话不存在");

  Room empty;
  auto none = tick_progress_reports(empty.store, empty.session);
  EXPECT_TRUE(none->coordinator_should_wake);
  EXPECT_EQ(
      json_compact_text(team_wake_tick_outcome_to_value(*none)),
      R"({"requestedReportCount":0,"staleReportCount":0,"coordinatorShouldWake":true,"settledMemberCount":0,"activeMemberCount":0})");
}

}  // namespace
}  // namespace zarvo
