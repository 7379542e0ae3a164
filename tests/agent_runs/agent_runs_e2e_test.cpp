// Agent runs from outside, through `zarvo --headless` and the scripted model:
// the run a chat turn leaves, the cancel of a stalled turn, and the runs a
// killed process left active, closed at the next start.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "support/fake_provider.h"
#include "agent_runs/headless_runs.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

// The session's run once `done` holds for it.
Json run_of_session_when(testing::HeadlessRuns& app, const std::string& session,
                         const std::function<bool(const Json&)>& done) {
  return app.run_where([&](const Json& run) { return run.value("sessionId", "") == session && done(run); });
}

using testing::texts_of;
using Headless = testing::HeadlessRuns;
using Texts = std::vector<std::string>;

TEST(AgentRunsE2e, AChatTurnLeavesItsRunWithFourEventsAndThreeLines) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script(
      {testing::openai_text_reply("好的"), FakeReply::json(testing::openai_json_answer("{\"title\":\"问候\"}"))});
  testing::write_official_chat_store(env, provider);

  Headless app;
  app.call(1, "chat:send-message", Json{{"sessionId", "s-turn"}, {"message", "你好"}}, "ipc_send");
  Json run = run_of_session_when(app, "s-turn", [](const Json& r) { return r.value("status", "") == "completed"; });
  ASSERT_TRUE(run.is_object());
  EXPECT_EQ(run["source"], "chat");
  EXPECT_EQ(run["rootRunId"], run["id"]);
  EXPECT_EQ(run["outputSummary"], "chat response completed");
  Json events = app.value("agent-runs:events", Json{{"runId", run["id"]}});
  EXPECT_EQ(texts_of(events, "eventType"), (Texts{"queued", "started", "progress", "completed"}));
  EXPECT_EQ(events[2]["message"], "agent loop running");
  EXPECT_EQ(events[3]["payload"], (Json{{"error", nullptr}, {"status", "completed"}}));
  Json logs = app.value("agent-runs:logs", Json{{"runId", run["id"]}});
  EXPECT_EQ(texts_of(logs, "message"), (Texts{"agent run queued", "agent run started", "chat response completed"}));
  EXPECT_EQ(texts_of(logs, "level"), (Texts{"info", "info", "info"}));
  EXPECT_EQ(app.value("agent-runs:tail", Json{{"runId", run["id"]}}), logs);
  ASSERT_EQ(app.finish(), 0);
}

TEST(AgentRunsE2e, CancelOfAStalledTurnEndsItAndItsStream) {
  testing::TempEnv env;
  FakeProvider provider;
  FakeReply stalled = FakeReply::sse({testing::openai_delta_event({{"content", "开始"}})});
  stalled.stall = true;
  provider.script({stalled, testing::openai_text_reply("第二轮")});
  testing::write_official_chat_store(env, provider);

  Headless app;
  app.call(1, "chat:send-message", Json{{"sessionId", "s-stall"}, {"message", "写长文"}}, "ipc_send");
  app.wait_for([](const Json& line) {
    return line.value("event", "") == "runtime:event" && line["payload"].value("eventType", "") == "runtime:text-delta";
  });
  Json active = app.value("agent-runs:list-active", Json::object());
  ASSERT_EQ(active.size(), 1u);
  std::string run_id = active[0]["id"];
  EXPECT_EQ(app.value("agent-runs:cancel", Json{{"runId", run_id}, {"reason", "用户停止"}}),
            (Json{{"success", true}, {"runId", run_id}}));
  Json run = app.value("agent-runs:get", Json{{"runId", run_id}});
  EXPECT_EQ(run["status"], "cancelled");
  EXPECT_EQ(run["outputSummary"], "用户停止");
  EXPECT_TRUE(app.value("agent-runs:list-active", Json::object()).empty());

  // The stalled stream is gone: the session takes the next turn, which the
  // model answers, and the cancelled run stays as it ended.
  app.call(2, "chat:send-message", Json{{"sessionId", "s-stall"}, {"message", "换个话题"}}, "ipc_send");
  Json second = run_of_session_when(app, "s-stall", [&](const Json& r) {
    return r.value("id", "") != run_id && r.value("status", "") == "completed";
  });
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(app.value("agent-runs:get", Json{{"runId", run_id}})["status"], "cancelled");
  provider.cut_bodies();
  ASSERT_EQ(app.finish(), 0);
}

TEST(AgentRunsE2e, RunsAKilledProcessLeftActiveAreClosedAtTheNextStart) {
  testing::TempEnv env;
  FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    for (const char* status : {"waiting_approval", "running", "completed"}) {
      AgentRunRecord run;
      run.id = std::string("agent-run-") + status;
      run.status = status;
      run.source = "runtime-query";
      run.session_id = "s-left";
      run.progress.phase = status;
      store.agent_runs.push_back(run);
    }
  });
  {
    Headless killed;
    ASSERT_TRUE(killed.value("agent-runs:list-active", Json::object()).empty());
    ::kill(killed.pid(), SIGKILL);
  }
  Headless app;
  Json waiting = app.value("agent-runs:get", Json{{"runId", "agent-run-waiting_approval"}});
  EXPECT_EQ(waiting["status"], "failed");
  EXPECT_EQ(waiting["error"], "agent run interrupted by application restart");
  Json logs = app.value("agent-runs:logs", Json{{"runId", "agent-run-waiting_approval"}});
  EXPECT_EQ(texts_of(logs, "level"), (Texts{"error"}));
  EXPECT_EQ(app.value("agent-runs:get", Json{{"runId", "agent-run-running"}})["status"], "failed");
  EXPECT_EQ(app.value("agent-runs:get", Json{{"runId", "agent-run-completed"}})["status"], "completed");
  ASSERT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
