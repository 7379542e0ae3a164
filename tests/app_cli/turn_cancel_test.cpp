// Waits of the command tool end with their turn: an approval request
// waiting (six hours allowed) for the user's decision, and a channel waiting
// on outside work, answer as soon as "chat:cancel" or "agent-runs:cancel"
// stops the calling session's turn; the docket's waiters are dropped, and the
// docket stays for the user. Channels that do not wait run in place.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "core/cancel_scope.h"
#include "commands/ipc.h"
#include "commands/workflow_channel_chain.h"
#include "llm_transport/chat_runtime_entries.h"
#include "agent_runs/agent_runs.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/operate_app_cli.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

constexpr const char* kSession = "s-turn";

class TurnCancel : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(testing::add_chat_session(*state, kSession, std::nullopt));
    // A turn of the session is running.
    ASSERT_TRUE(begin_chat_runtime_entry(*state, kSession).ok());
  }
  void TearDown() override { install_workflow_channel_chain(nullptr); }
  InteractiveToolContext ctx() { return InteractiveToolContext{*state, "chat", std::string(kSession), "call-1"}; }
  size_t pending_dockets() {
    auto count = with_store(*state, [](const AppStore& store) {
      size_t n = 0;
      for (const auto& d : store.review_dockets) n += d.status == "pending";
      return n;
    });
    return count.ok() ? count.value() : 0;
  }
  size_t docket_waiters(const std::string& docket) {
    auto count = state->approval_runtime->registry.with([&](ApprovalRegistry& registry) {
      auto it = registry.docket_waiters.find(docket);
      return it == registry.docket_waiters.end() ? size_t{0} : it->second.size();
    });
    return count.ok() ? count.value() : 99;
  }
  void wait_until(const std::function<bool()>& ready) {
    // A hang guard: a busy machine may take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ready());
  }
  // The "workflow" call of the model's command tool, on a thread of its own.
  std::future<Result<Json>> operate(Json request) {
    return std::async(std::launch::async, [this, request] { return operate_app_cli(ctx(), request); });
  }
  std::string start_run() {
    auto run = change_store(*state, [](AppStore& store) {
      return start_agent_run(store, AgentRunStart{"chat", "chat", std::string(kSession), std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt, Json::object()});
    });
    EXPECT_TRUE(run.ok());
    return run.ok() ? run.value().id : "";
  }
  // Stops the session's turn the way the window does: "chat:cancel" names
  // the session, "agent-runs:cancel" its run.
  void cancel_turn(const std::string& how, const std::string& run_id) {
    if (how == "chat:cancel") ASSERT_TRUE(ipc_send(*state, how, Json{{"sessionId", kSession}}).ok());
    else ASSERT_TRUE(dispatch_ipc_channel(*state, how, Json{{"runId", run_id}}).ok());
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(TurnCancel, AnApprovalWaitEndsWithTheCancelledTurn) {
  install_workflow_channel_chain_for_agent();
  for (const char* how : {"chat:cancel", "agent-runs:cancel"}) {
    ASSERT_TRUE(begin_chat_runtime_entry(*state, kSession).ok());
    const std::string run_id = start_run();
    const size_t before = pending_dockets();
    auto call =
        operate(Json{{"action", "approval.request"}, {"payload", {{"title", "发布"}, {"timeoutMs", 21'600'000}}}});
    wait_until([&] { return pending_dockets() == before + 1; });
    wait_until([&] {
      auto id = with_store(*state, [](const AppStore& store) { return store.review_dockets.back().id; });
      return id.ok() && docket_waiters(id.value()) == 1;
    });
    ASSERT_EQ(call.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << how;
    cancel_turn(how, run_id);
    ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready) << how;
    auto r = call.get();
    ASSERT_TRUE(r.ok()) << how << ": " << r.error();
    const Json result = r.value();
    EXPECT_EQ(result["ok"], true) << result;
    EXPECT_EQ(result["data"]["status"], "cancelled") << result;
    EXPECT_EQ(result["data"]["success"], false) << result;
    // The docket stays for the user; nothing waits for its decision now.
    EXPECT_EQ(pending_dockets(), before + 1) << how;
    EXPECT_EQ(docket_waiters(result["data"]["approvalId"]), 0u) << how;
  }
}

// A waiting channel blocked on its outside work until the test lets it go.
class BlockedChannel : public TurnCancel {
 protected:
  void SetUp() override {
    TurnCancel::SetUp();
    install_workflow_channel_chain(
        [this](AppState&, std::string_view channel, const Json&) -> std::optional<Result<Json>> {
          sent.fetch_add(1);
          if (channel == "mcp:call") release_future.wait();
          return Result<Json>(Json{{"from", std::string(channel)}});
        });
  }
  void TearDown() override {
    release.set_value();
    TurnCancel::TearDown();
  }
  std::promise<void> release;
  std::shared_future<void> release_future = release.get_future().share();
  std::atomic<int> sent{0};
};

TEST_F(BlockedChannel, AWaitingChannelEndsWithTheCancelledTurn) {
  for (const char* how : {"chat:cancel", "agent-runs:cancel"}) {
    ASSERT_TRUE(begin_chat_runtime_entry(*state, kSession).ok());
    const std::string run_id = start_run();
    const int before = sent.load();
    auto call = std::async(std::launch::async, [this] {
      return invoke_workflow_channel(ctx(), "mcp:call", Json{{"method", "m"}});
    });
    wait_until([&] { return sent.load() == before + 1; });
    ASSERT_EQ(call.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << how;
    cancel_turn(how, run_id);
    ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready) << how;
    auto r = call.get();
    ASSERT_FALSE(r.ok()) << how;
    EXPECT_EQ(r.error(), std::string(kWorkflowTurnCancelledPrefix) + "mcp:call") << how;
  }
  // Once cancelled, a waiting channel is not started at all; one that does
  // not wait still runs in place; a call without a session never waits on a
  // turn.
  const int before = sent.load();
  auto again = invoke_workflow_channel(ctx(), "cli-runtime:execute", Json::object());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), std::string(kWorkflowTurnCancelledPrefix) + "cli-runtime:execute");
  EXPECT_EQ(sent.load(), before);
  auto listed = invoke_workflow_channel(ctx(), "memory:list", Json::object());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value(), (Json{{"from", "memory:list"}}));
  InteractiveToolContext no_session{*state, "chat", std::nullopt, std::nullopt};
  auto executed = invoke_workflow_channel(no_session, "cli-runtime:execute", Json::object());
  ASSERT_TRUE(executed.ok());
  // The blocked channel threads end when released; the state waits for them.
}

TEST(WaitingChannels, EachIsAListedChannel) {
  for (std::string_view channel : waiting_workflow_channel_names())
    EXPECT_TRUE(is_workflow_channel(channel)) << channel;
  // A runtime query keeps its thread: its nesting level is the thread's.
  for (std::string_view channel : {"runtime:query", "runtime:resume", "tasks:resume"})
    EXPECT_FALSE(is_waiting_workflow_channel(channel)) << channel;
}

// The thread a waiting channel runs on sees the stop flag of the calling
// thread's work.
TEST_F(BlockedChannel, AWaitingChannelSeesTheCallersStopFlag) {
  std::atomic<bool> seen{false};
  install_workflow_channel_chain([&](AppState&, std::string_view, const Json&) -> std::optional<Result<Json>> {
    seen.store(cancel_requested());
    return Result<Json>(Json::object());
  });
  std::atomic<bool> stop{true};
  CancelScope scope(&stop);
  ASSERT_TRUE(invoke_workflow_channel(ctx(), "cli-runtime:execute", Json::object()).ok());
  EXPECT_TRUE(seen.load());
}

}  // namespace
}  // namespace zarvo
