// The agent runs of chat sends: their start, progress and end in the store,
// the refusal while a session runs an agent (also for two sends at once),
// the session a send goes to, and the cancel of a session's runs.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/chat_send_runs.h"
#include "agent_runs/agent_runs.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class ChatSendRuns : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  std::vector<AgentRunRecord> runs() {
    return with_store(*state, [](const AppStore& s) { return s.agent_runs; }).value();
  }
  AgentRunRecord run(const std::string& id) {
    for (const AgentRunRecord& r : runs())
      if (r.id == id) return r;
    return {};
  }
  void add_run(const std::string& session, const std::string& source, const std::string& status, int64_t updated) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
      AgentRunRecord r;
      r.id = source + "-" + status + "-" + std::to_string(updated);
      r.session_id = session;
      r.source = source;
      r.status = status;
      r.updated_at = updated;
      s.agent_runs.push_back(r);
      return true;
    }));
  }
};

TEST_F(ChatSendRuns, SessionsOfSends) {
  std::string fresh = *ensure_chat_session(*state, std::nullopt, std::string("  "));
  EXPECT_EQ(fresh.rfind("session-", 0), 0u);
  EXPECT_EQ(*ensure_chat_session(*state, std::string("given"), std::nullopt), "given");
  EXPECT_EQ(*ensure_chat_session(*state, std::string("given"), std::string("ignored")), "given");
  auto sessions = with_store(*state, [](const AppStore& s) { return s.chat_sessions; }).value();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].title, "New Chat");
  EXPECT_EQ(sessions[1].title, "New Chat");
}

TEST_F(ChatSendRuns, ActiveRunsRefuseASecondSend) {
  struct Case {
    const char* source;
    const char* status;
    bool refuses;
  } cases[] = {
      {"chat", "completed", false}, {"chat", "failed", false},          {"chat", "waiting_approval", true},
      {"chat", "queued", true},     {"runtime-query", "running", true}, {"torvane", "running", false},
      {"chat", "cancelling", true}, {"chat", "cancelled", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string session = "s" + std::to_string(++n);
    add_run(session, c.source, c.status, 5);
    auto registered = register_chat_agent_run(*state, ChatRunRegistration{session, "hi", "chat:send:" + session});
    EXPECT_EQ(!registered.ok(), c.refuses) << c.source << " " << c.status;
    if (!registered.ok()) {
      EXPECT_EQ(registered.error(),
                std::string("该会话已有 agent 正在运行：") + c.source + "-" + c.status + "-5 (" + c.source + ")");
    }
  }
  // Of two active runs the newer one is named; of equal times the later one.
  add_run("two", "chat", "running", 7);
  add_run("two", "runtime-query", "running", 9);
  add_run("two", "chat", "queued", 9);
  EXPECT_EQ(find_active_chat_run(*state, "two")->value().id, "chat-queued-9");
}

TEST_F(ChatSendRuns, TwoSendsAtOnceRegisterOneRun) {
  constexpr int kSends = 8;
  std::atomic<int> registered{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kSends; ++i)
    threads.emplace_back([&] {
      auto r = register_chat_agent_run(*state, ChatRunRegistration{"same", "hi", "chat:send:same"});
      (r.ok() ? registered : refused)++;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(registered.load(), 1);
  EXPECT_EQ(refused.load(), kSends - 1);
}

TEST_F(ChatSendRuns, RunFromStartToItsEnd) {
  ChatRunRegistration registration{"s", std::string(600, 'x'), "chat:send:s", true, 3, 0};
  AgentRunRecord started = *register_chat_agent_run(*state, registration);
  EXPECT_EQ(started.id.rfind("agent-run-", 0), 0u);
  EXPECT_EQ(started.status, "running");
  EXPECT_EQ(started.progress.phase, "starting");
  EXPECT_EQ(started.source, "chat");
  EXPECT_EQ(started.runtime_mode, "team");
  EXPECT_EQ(started.input_summary, std::string(500, 'x') + "...");
  ASSERT_TRUE(mark_chat_run_responding(*state, started.id, 3, 2).ok());
  EXPECT_EQ(run(started.id).metadata, (Json{{"requestId", "chat:send:s"},
                                            {"channel", "chat:send-message"},
                                            {"hasAttachment", true},
                                            {"knowledgeReferenceCount", 3},
                                            {"assetReferenceCount", 2}}));
  EXPECT_EQ(run(started.id).progress.phase, "responding");
  EXPECT_EQ(run(started.id).progress.message, std::optional<std::string>("agent loop running"));
  ASSERT_TRUE(complete_chat_run(*state, started.id).ok());
  AgentRunRecord done = run(started.id);
  EXPECT_EQ(done.status, "completed");
  EXPECT_EQ(done.output_summary, std::optional<std::string>("chat response completed"));
  EXPECT_TRUE(done.completed_at);
  auto events = with_store(*state, [](const AppStore& s) { return s.agent_run_events; }).value();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].message, std::optional<std::string>("agent run queued"));
  EXPECT_EQ(events[1].message, std::optional<std::string>("agent run started"));
  EXPECT_LT(events[0].id, events[1].id);
}

TEST_F(ChatSendRuns, FailuresAndCancels) {
  struct Case {
    const char* error;
    const char* status;
  } cases[] = {{"provider timed out", "failed"},
               {"chat generation cancelled", "cancelled"},
               {"User CANCELED it", "cancelled"}};
  int n = 0;
  for (const Case& c : cases) {
    std::string session = "f" + std::to_string(++n);
    AgentRunRecord r = *register_chat_agent_run(*state, ChatRunRegistration{session, "m", "l"});
    ASSERT_TRUE(fail_chat_run(*state, r.id, c.error).ok());
    EXPECT_EQ(run(r.id).status, c.status) << c.error;
    EXPECT_EQ(run(r.id).error, std::optional<std::string>(c.error));
  }
  EXPECT_TRUE(fail_chat_run(*state, "no-such-run", "x").ok());

  add_run("c", "torvane", "running", 1);
  add_run("c", "chat", "waiting_approval", 2);
  add_run("c", "chat", "completed", 3);
  ASSERT_TRUE(cancel_session_chat_runs(*state, "c").ok());
  EXPECT_EQ(run("torvane-running-1").status, "cancelled");
  EXPECT_EQ(run("chat-waiting_approval-2").output_summary, std::optional<std::string>("chat generation cancelled"));
  EXPECT_EQ(run("chat-completed-3").status, "completed");

  add_run("x", "chat", "running", 1);
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    return mark_interrupted_agent_runs(s, "agent run interrupted by application restart") == 1;
  }));
  EXPECT_EQ(run("chat-running-1").status, "failed");
  EXPECT_EQ(run("chat-running-1").error, std::optional<std::string>("agent run interrupted by application restart"));
}

}  // namespace
}  // namespace zarvo
