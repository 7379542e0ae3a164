// The "cli-runtime:" family through its router with each caller: its exact
// names, the escalation channels (approval only from the window, events only
// when a decision changed something, denial notes), cancelling, and a
// waiting network command that reaches a local listener once approved.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app_state/store_access.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_store.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "support/recording_sink.h"
#include "cli_channel_calls.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A listener on 127.0.0.1 that counts connections and answers each with an
// empty HTTP reply.
class LocalListener {
 public:
  LocalListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0 || stop_) {
          if (client >= 0) ::close(client);
          return;
        }
        ++accepted_;
        char buf[1024];
        (void)::recv(client, buf, sizeof buf, 0);
        const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
        (void)::send(client, reply, sizeof reply - 1, 0);
        ::close(client);
      }
    });
  }
  ~LocalListener() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

class CliRouter : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    root = fs::path(current_workspace_root(*state).value());
    fs::create_directories(root);
  }
  void TearDown() override { testing::wait_background_runs_end(); }
  ChannelOutcome call(std::string_view channel, const Json& payload, ChannelCaller caller = ChannelCaller::Window) {
    return route_family(kCliRuntimeFamily, *state, channel, payload, caller);
  }
  Json done(std::string_view channel, const Json& payload, ChannelCaller caller = ChannelCaller::Window) {
    return testing::cli_done(*state, channel, payload, caller);
  }
  std::string failed(std::string_view channel, const Json& payload, ChannelCaller caller = ChannelCaller::Window) {
    return testing::cli_failed(*state, channel, payload, caller);
  }
  std::vector<std::pair<std::string, Json>> events() {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& event : sink->named("runtime:event")) {
      Json envelope = event.payload();
      out.emplace_back(envelope["eventType"].get<std::string>(), envelope["payload"]);
    }
    return out;
  }
  // An execution waiting for approval of a network command to the listener.
  Json waiting_curl(int port) {
    Json answer = done("cli-runtime:execute",
                       {{"argv", {"curl", "-s", "-m", "5", "http://127.0.0.1:" + std::to_string(port) + "/"}},
                        {"cwd", root.string()},
                        {"sessionId", "s1"}});
    EXPECT_EQ(answer["status"], "waiting-approval") << answer.dump();
    return answer;
  }
  std::string escalation_of(const Json& execution) {
    return execution["metadata"].value("escalationId", std::string());
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path root;
};

TEST_F(CliRouter, OnlyTheListedNamesAreTheFamilys) {
  for (const char* name : {"cli-runtime:nope", "cli-runtime:Execute", "cli-runtime:execute ",
                           "cli-runtime:", "cli-runtime:get-executions"})
    EXPECT_TRUE(std::holds_alternative<ChannelNotHandled>(call(name, Json::object()))) << name;
  // A typed channel given a text fails with the reader's message.
  EXPECT_EQ(failed("cli-runtime:deny-escalation", Json(5)),
            "invalid type: integer `5`, expected struct CliDenyEscalationRequest");
  EXPECT_EQ(failed("cli-runtime:approve-escalation", Json::array({" cli-escalation-x ", "once"})),
            "cli escalation not found:  cli-escalation-x ");
}

TEST_F(CliRouter, ApprovalFromTheWindowOnlyAndTheRerunReachesTheListener) {
  LocalListener listener;
  Json waiting = waiting_curl(listener.port());
  const std::string escalation = escalation_of(waiting);
  ASSERT_FALSE(escalation.empty()) << waiting.dump();
  EXPECT_EQ(listener.accepted(), 0);

  for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside})
    EXPECT_EQ(failed("cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "always"}}, caller),
              "审批只能由用户在应用窗口中处理");
  EXPECT_EQ(find_cli_escalation(*state, escalation).value()->status, CliEscalationStatus::kPending);

  EXPECT_EQ(failed("cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "twice"}}),
            "scope must be one of once, session, always");
  EXPECT_EQ(failed("cli-runtime:approve-escalation", {{"escalationId", escalation}}),
            "scope must be one of once, session, always");

  const size_t before = events().size();
  Json approved = done("cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "Session "}});
  EXPECT_EQ(approved["success"], true);
  EXPECT_EQ(approved["escalation"]["status"], "approved");
  EXPECT_EQ(approved["escalation"]["metadata"]["approvedScope"], "session");
  EXPECT_EQ(approved["execution"]["status"], "pending");
  auto after = events();
  ASSERT_EQ(after.size(), before + 2);
  EXPECT_EQ(after[before].first, "runtime:cli-execution-status");
  EXPECT_EQ(after[before].second["reason"], "cli escalation approved; rerun execute to continue");
  EXPECT_EQ(after[before + 1].first, "runtime:cli-escalation-resolved");

  // A second decision changes nothing and sends nothing.
  Json again = done("cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", "once"}});
  EXPECT_EQ(again["escalation"], approved["escalation"]);
  EXPECT_EQ(events().size(), before + 2);

  Json rerun = done("cli-runtime:execute",
                    {{"argv", {"curl", "-s", "-m", "5", "http://127.0.0.1:" + std::to_string(listener.port()) + "/"}},
                     {"cwd", root.string()},
                     {"sessionId", "s1"}});
  EXPECT_EQ(rerun["status"], "completed") << rerun.dump();
  EXPECT_EQ(rerun["stdoutTail"], "ok");
  EXPECT_EQ(listener.accepted(), 1);
}

TEST_F(CliRouter, DenialIsOpenToEveryCallerAndKeepsAnEmptyReason) {
  LocalListener listener;
  Json waiting = waiting_curl(listener.port());
  const std::string escalation = escalation_of(waiting);
  const size_t before = events().size();
  Json denied =
      done("cli-runtime:deny-escalation", {{"escalationId", escalation}, {"reason", ""}}, ChannelCaller::AgentTool);
  EXPECT_EQ(denied["escalation"]["status"], "denied");
  EXPECT_FALSE(denied["escalation"]["metadata"].contains("resolutionNote"));
  EXPECT_EQ(denied["execution"]["status"], "cancelled");
  EXPECT_EQ(denied["execution"]["metadata"]["escalationNote"], "");
  auto after = events();
  ASSERT_EQ(after.size(), before + 2);
  EXPECT_EQ(after[before].second["reason"], "cli escalation denied by user");

  Json second = waiting_curl(listener.port());
  Json with_reason =
      done("cli-runtime:deny-escalation", {{"escalationId", escalation_of(second)}, {"reason", "not now"}});
  EXPECT_EQ(with_reason["escalation"]["metadata"]["resolutionNote"], "not now");
  EXPECT_EQ(events().back().first, "runtime:cli-escalation-resolved");
  EXPECT_EQ(listener.accepted(), 0);
}

TEST_F(CliRouter, CancelReadsOnlyExecutionIdAndGetAndPollAgree) {
  Json finished = done("cli-runtime:execute", {{"argv", {"printf", "hi"}}, {"cwd", root.string()}});
  const std::string id = finished["id"];
  EXPECT_EQ(failed("cli-runtime:cancel-execution", {{"id", id}}), "executionId is required");
  Json cancelled = done("cli-runtime:cancel-execution", {{"executionId", id}});
  EXPECT_EQ(cancelled["success"], true);
  EXPECT_EQ(cancelled["supported"], true);
  EXPECT_EQ(cancelled["status"], "completed");
  EXPECT_EQ(cancelled["execution"]["status"], "completed");
  EXPECT_EQ(failed("cli-runtime:cancel-execution", {{"executionId", "cli-exec-none"}}),
            "cli execution not found: cli-exec-none");
  EXPECT_EQ(done("cli-runtime:get-execution", {{"id", id}}), done("cli-runtime:poll-execution", {{"id", id}}));

  Json background = done("cli-runtime:execute", {{"argv", {"sleep", "30"}}, {"cwd", root.string()}, {"usePty", true}});
  EXPECT_EQ(background["status"], "running");
  Json polled = done("cli-runtime:poll-execution", {{"executionId", background["id"]}});
  EXPECT_EQ(polled["execution"]["status"], "running");
  Json stopped = done("cli-runtime:cancel-execution", {{"executionId", background["id"]}});
  EXPECT_EQ(stopped["status"], "cancelled");
}

}  // namespace
}  // namespace zarvo
