#include "events/approval_registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "app_state/app_state.h"
#include "app_state/approval_access.h"

namespace zarvo {
namespace {

class ApprovalRegistryTest : public ::testing::Test {
 protected:
  AppState state;
  void SetUp() override { state.approval_runtime = make_approval_runtime(); }

  RuntimeApprovalRecord approval(const std::string& id, std::optional<std::string> call_id = std::nullopt,
                                 std::string source_key = "key") {
    auto r = new_runtime_approval(id, "mcp_tool", std::move(source_key), "tool", {"mcp", "Run tool", "desc", {}});
    return runtime_approval_with_refs(r, std::string("s"), std::nullopt, std::nullopt, std::move(call_id));
  }
  RuntimeApprovalSnapshot snapshot() { return runtime_approval_snapshot(state).value(); }
};

TEST_F(ApprovalRegistryTest, RegisterForcesPendingAndKeepsFirstCreationTime) {
  auto first = approval("a1");
  first.created_at = 100;
  first.status = "confirmed";
  first.confirmed = true;
  first.resolved_at = 5;
  auto stored = register_runtime_approval(state, first).value();
  EXPECT_EQ(stored.status, "pending");
  EXPECT_FALSE(stored.confirmed);
  EXPECT_FALSE(stored.resolved_at);

  auto again = approval("a1");
  again.created_at = 999;
  auto restored = register_runtime_approval(state, again).value();
  EXPECT_EQ(restored.created_at, 100);
  EXPECT_GE(restored.updated_at, stored.updated_at);
  EXPECT_EQ(snapshot().pending_count, 1);
}

TEST_F(ApprovalRegistryTest, UnknownIdsResolveNothingAndChangeNothing) {
  ASSERT_TRUE(register_runtime_approval(state, approval("a1", std::string("c1"))).ok());
  EXPECT_FALSE(resolve_runtime_approval(state, "nope", true).value());
  EXPECT_FALSE(resolve_runtime_approval_by_call_id(state, "nope", true).value());
  EXPECT_FALSE(resolve_runtime_approval_by_source_key(state, "nope", true).value());
  auto snap = snapshot();
  EXPECT_EQ(snap.pending_count, 1);
  EXPECT_EQ(snap.resolved_count, 0);
}

TEST_F(ApprovalRegistryTest, RecentListKeepsTheLatestFifty) {
  for (int i = 0; i < 51; ++i) {
    std::string id = "a" + std::to_string(i);
    ASSERT_TRUE(register_runtime_approval(state, approval(id)).ok());
    ASSERT_TRUE(resolve_runtime_approval(state, id, i % 2 == 0).value());
  }
  auto snap = snapshot();
  EXPECT_EQ(snap.resolved_count, 50);
  ASSERT_EQ(snap.recent.size(), 50u);
  EXPECT_EQ(snap.recent.front().approval_id, "a50");
  EXPECT_EQ(snap.recent.back().approval_id, "a1");
  for (const auto& r : snap.recent) {
    EXPECT_EQ(r.resolved_at, r.updated_at);
    EXPECT_EQ(r.status, *r.confirmed ? "confirmed" : "rejected");
  }
}

TEST_F(ApprovalRegistryTest, ConfirmedCheckLooksOnlyAtConfirmedResolutions) {
  ASSERT_TRUE(register_runtime_approval(state, approval("a1", std::string("c1"))).ok());
  ASSERT_TRUE(register_runtime_approval(state, approval("a2", std::string("c2"))).ok());
  EXPECT_FALSE(is_approval_confirmed(state, "c1").value());  // pending
  ASSERT_TRUE(resolve_runtime_approval_by_call_id(state, "c1", true).value());
  ASSERT_TRUE(resolve_runtime_approval_by_call_id(state, "c2", false).value());
  EXPECT_TRUE(is_approval_confirmed(state, "c1").value());
  EXPECT_FALSE(is_approval_confirmed(state, "c2").value());
  // Pushed off the recent list by 50 newer resolutions.
  for (int i = 0; i < 50; ++i) {
    std::string id = "b" + std::to_string(i);
    ASSERT_TRUE(register_runtime_approval(state, approval(id)).ok());
    ASSERT_TRUE(resolve_runtime_approval(state, id, true).value());
  }
  EXPECT_FALSE(is_approval_confirmed(state, "c1").value());
}

TEST_F(ApprovalRegistryTest, SameCallIdNeedsOneResolutionPerApproval) {
  ASSERT_TRUE(register_runtime_approval(state, approval("a1", std::string("c"))).ok());
  ASSERT_TRUE(register_runtime_approval(state, approval("a2", std::string("c"))).ok());
  EXPECT_TRUE(resolve_runtime_approval_by_call_id(state, "c", true).value());
  EXPECT_EQ(snapshot().pending_count, 1);
  EXPECT_TRUE(resolve_runtime_approval_by_call_id(state, "c", true).value());
  EXPECT_EQ(snapshot().pending_count, 0);
  EXPECT_FALSE(resolve_runtime_approval_by_call_id(state, "c", true).value());
}

TEST_F(ApprovalRegistryTest, ResolveBySourceKeyAndJsonForm) {
  auto r = runtime_approval_with_metadata(approval("d1", std::nullopt, "docket-1"), Json{{"docketId", "docket-1"}});
  ASSERT_TRUE(register_runtime_approval(state, r).ok());
  auto resolved = resolve_runtime_approval_by_source_key(state, "docket-1", false).value();
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->status, "rejected");
  Json v = runtime_approval_record_to_value(*resolved);
  for (const char* key : {"approvalId", "sourceKind", "sourceKey", "sessionId", "taskId", "runtimeId", "callId", "name",
                          "status", "details", "metadata", "createdAt", "updatedAt", "resolvedAt", "confirmed"})
    EXPECT_TRUE(v.contains(key)) << key;
  EXPECT_TRUE(v["taskId"].is_null());
  EXPECT_EQ(v["details"], (Json{{"type", "mcp"}, {"title", "Run tool"}, {"description", "desc"}}));
  Json snap = runtime_approval_snapshot_to_value(snapshot());
  EXPECT_EQ(snap["resolvedCount"], 1);
  EXPECT_EQ(snap["pending"], Json::array());
}

TEST_F(ApprovalRegistryTest, DocketWaitersGetOneDecisionEach) {
  auto w1 = wait_for_review_docket(state, "d").value();
  auto w2 = wait_for_review_docket(state, "d").value();
  Json decision{{"approved", true}};
  ASSERT_TRUE(notify_review_docket_waiters(state, "d", decision).ok());
  Json got;
  EXPECT_EQ(w1.wait_for(std::chrono::milliseconds(0), got), DecisionWait::Received);
  EXPECT_EQ(got, decision);
  EXPECT_EQ(w2.wait_for(std::chrono::milliseconds(0), got), DecisionWait::Received);
  // A second notification finds no waiters and is still a success.
  EXPECT_TRUE(notify_review_docket_waiters(state, "d", Json{{"approved", false}}).ok());
  EXPECT_EQ(w1.wait_for(std::chrono::milliseconds(0), got), DecisionWait::Closed);
}

TEST_F(ApprovalRegistryTest, DroppedWaitersSeeAClosedChannel) {
  auto w = wait_for_review_docket(state, "d").value();
  Json got;
  EXPECT_EQ(w.wait_for(std::chrono::milliseconds(1), got), DecisionWait::TimedOut);
  std::thread dropper([&] { ASSERT_TRUE(drop_review_docket_waiters(state, "d").ok()); });
  EXPECT_EQ(w.wait_for(std::chrono::seconds(10), got), DecisionWait::Closed);
  dropper.join();
  {
    // A receiver that went away is skipped.
    auto gone = wait_for_review_docket(state, "e").value();
    (void)gone;
  }
  EXPECT_TRUE(notify_review_docket_waiters(state, "e", Json(1)).ok());
}

TEST_F(ApprovalRegistryTest, BrokenLockFailsEveryOperation) {
  state.approval_runtime->registry.mark_broken();
  const std::string broken = "approval runtime lock 已损坏";
  EXPECT_EQ(register_runtime_approval(state, approval("a")).error(), broken);
  EXPECT_EQ(resolve_runtime_approval(state, "a", true).error(), broken);
  EXPECT_EQ(is_approval_confirmed(state, "c").error(), broken);
  EXPECT_EQ(runtime_approval_snapshot(state).error(), broken);
  EXPECT_EQ(notify_review_docket_waiters(state, "d", Json()).error(), broken);
}

}  // namespace
}  // namespace zarvo
