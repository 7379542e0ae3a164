// A command the agent's shell tool ran in a chat asks for the network; the
// turn answers without waiting. Approved from the chat's card (the channel
// the card calls) or from its review docket in 审批, the command runs once,
// the waiting execution takes the run's outcome, the other place is
// resolved, and the model is told the output in a turn of its own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/counting_listener.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::reply_value;

bool is_runtime_event(const Json& line, const char* type) {
  return line.value("event", "") == "runtime:event" && line["payload"].value("eventType", "") == type;
}

TEST(ApprovedCommand, RunsOnceResolvesTheOtherPlaceAndReachesTheModel) {
  struct Case {
    const char* name;
    bool from_docket;
  };
  for (const Case c : {Case{"chat card", false}, Case{"审批", true}}) {
    SCOPED_TRACE(c.name);
    testing::TempEnv env;
    testing::ScopedVariables variables;
    variables.set("SHELL", "/bin/sh");
    const testing::CountingListener listener;
    FakeProvider provider;
    const std::string command = "curl -s -m 5 " + listener.url();
    provider.script({testing::openai_tool_call_reply("call_fetch", "shell", Json{{"command", command}}.dump()),
                     testing::openai_text_reply("命令都跑完了。"),
                     testing::FakeReply::json(testing::openai_json_answer("{\"title\":\"取本地页面\"}")),
                     testing::openai_text_reply("输出是 listener-ok。")});
    testing::write_official_chat_store(env, provider);

    testing::HeadlessSession app(ZARVO_PROGRAM);
    app.call(1, "chat:send-message", Json{{"sessionId", "s-approve"}, {"message", "取一下本地页面"}}, "ipc_send");
    Json asked =
        app.wait_for([](const Json& line) { return is_runtime_event(line, "runtime:cli-escalation-requested"); });
    const Json& request = asked["payload"]["payload"];
    const std::string escalation = request.value("escalationId", "");
    const std::string docket = request.value("reviewDocketId", "");
    ASSERT_FALSE(escalation.empty()) << asked;
    ASSERT_FALSE(docket.empty()) << asked;
    app.wait_for([](const Json& line) { return is_runtime_event(line, "runtime:done"); });
    // The session's title is asked for after the turn.
    for (int i = 0; i < 2000 && provider.request_count() < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(provider.request_count(), 3u);
    EXPECT_EQ(listener.hits(), 0) << "nothing runs before the approval";

    if (c.from_docket) {
      reply_value(
          app.invoke(2, "team-runtime:decide-review-docket", Json{{"docketId", docket}, {"decision", "approve"}}));
    } else {
      reply_value(
          app.invoke(2, "cli-runtime:approve-escalation", Json{{"escalationId", escalation}, {"scope", "once"}}));
    }
    // The model's own turn with the outcome.
    for (int i = 0; i < 2000 && provider.request_count() < 4; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(provider.request_count(), 4u);
    EXPECT_NE(provider.requests()[3].body.find("listener-ok"), std::string::npos) << provider.requests()[3].body;
    app.wait_for([](const Json& line) {
      return is_runtime_event(line, "runtime:text-delta") &&
             line["payload"]["payload"].value("content", "").find("listener-ok") != std::string::npos;
    });
    EXPECT_EQ(listener.hits(), 1);

    // Both places resolved; the waiting execution ended as the run did.
    Json execution = reply_value(app.invoke(3, "cli-runtime:get-execution", Json{{"id", request["executionId"]}}));
    EXPECT_EQ(execution["escalation"]["status"], "approved") << execution;
    EXPECT_EQ(execution["execution"]["status"], "completed") << execution;
    Json decided = reply_value(app.invoke(4, "team-runtime:get-review-docket", Json{{"docketId", docket}}));
    EXPECT_EQ(decided["status"], "approved") << decided;
    // Approving again runs nothing more.
    reply_value(app.invoke(5, "cli-runtime:approve-escalation", Json{{"escalationId", escalation}, {"scope", "once"}}));
    EXPECT_EQ(app.finish(), 0);
    EXPECT_EQ(listener.hits(), 1);
    EXPECT_EQ(provider.request_count(), 4u);
  }
}

}  // namespace
}  // namespace zarvo
