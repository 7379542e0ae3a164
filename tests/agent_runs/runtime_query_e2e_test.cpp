// "runtime:query" from outside, through `zarvo --headless` and the scripted
// model: a plain query, one worked by the in-process team first, and the
// approval path (the confirmation shown, a second query refused, the reply
// after 批准, a cancelled run after 拒绝).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/store_load.h"
#include "support/fake_provider.h"
#include "agent_runs/headless_runs.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

FakeReply json_answer(const Json& value) { return FakeReply::json(testing::openai_json_answer(value.dump())); }

class Headless : public testing::HeadlessRuns {
 public:
  Json checkpoint(const std::string& session, const std::string& type) {
    return wait_for([&](const Json& line) {
      return line.value("event", "") == "runtime:event" && line["payload"].value("sessionId", "") == session &&
             line["payload"]["payload"].value("checkpointType", "") == type;
    });
  }
  Json run_when(const std::string& run_id, const std::string& status) {
    return run_where(
        [&](const Json& run) { return run.value("id", "") == run_id && run.value("status", "") == status; });
  }
};

using testing::texts_of;

TEST(RuntimeQueryE2e, APlainQueryAnswersWithItsReplyAndRoute) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({json_answer({{"primary_intent", "direct_answer"}, {"recommended_role", "planner"}}),
                   testing::openai_text_reply("查询的答复")});
  testing::write_official_chat_store(env, provider);

  Headless app;
  Json answer = app.value("runtime:query", Json{{"sessionId", "s-plain"}, {"message", "简单问题"}});
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["sessionId"], "s-plain");
  EXPECT_EQ(answer["response"], "查询的答复");
  EXPECT_EQ(answer["route"]["intent"], "direct_answer");
  EXPECT_EQ(answer["route"]["recommendedRole"], "planner");
  EXPECT_TRUE(answer["orchestration"].is_null());
  Json runs = app.value("agent-runs:list", Json::object());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["source"], "runtime-query");
  EXPECT_EQ(runs[0]["status"], "completed");
  EXPECT_EQ(runs[0]["metadata"]["requestId"], "runtime:query:s-plain");
  Json events = app.value("agent-runs:events", Json{{"runId", runs[0]["id"]}});
  EXPECT_EQ(texts_of(events, "phase"),
            (std::vector<std::string>{"queued", "starting", "routing", "responding", "completed"}));
  app.checkpoint("s-plain", "runtime.route");
  ASSERT_EQ(app.finish(), 0);
}

TEST(RuntimeQueryE2e, ATeamWorksTheRequestFirstAndTheModelGetsItsDigest) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({json_answer({{"primary_intent", "knowledge_retrieval"},
                                {"recommended_role", "researcher"},
                                {"requiresMultiAgent", true}}),
                   json_answer({{"summary", "先列提纲"}}), json_answer({{"summary", "找到三篇"}}),
                   json_answer({{"summary", "可以", "approved", true}}), testing::openai_text_reply("综合答复")});
  testing::write_official_chat_store(env, provider);

  Headless app;
  Json answer = app.value("runtime:query", Json{{"sessionId", "s-team"}, {"message", "查一下资料"}});
  EXPECT_EQ(answer["response"], "综合答复");
  ASSERT_TRUE(answer["orchestration"].is_object()) << answer.dump();
  EXPECT_EQ(texts_of(answer["orchestration"]["outputs"], "roleId"),
            (std::vector<std::string>{"planner", "researcher", "reviewer"}));
  app.checkpoint("s-team", "runtime.orchestration");
  ASSERT_EQ(app.finish(), 0);

  std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_EQ(requests.size(), 5u);
  std::string sent = requests[4].json()["messages"].dump();
  EXPECT_NE(sent.find("查一下资料\\n\\nSubagent orchestration summary:\\n- planner: 先列提纲\\n- researcher: 找到三篇"),
            std::string::npos)
      << sent;
  auto messages = read_session_file_messages(env.app_data() / "zarvo-state.json", "s-team");
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ((*messages)[0].content, "查一下资料");
}

TEST(RuntimeQueryE2e, TheApprovalPath) {
  testing::TempEnv env;
  FakeProvider provider;
  Json approval_route{{"primary_intent", "direct_answer"},
                      {"recommended_role", "planner"},
                      {"requiresHumanApproval", true}};
  provider.script(
      {json_answer(approval_route), testing::openai_text_reply("批准后的答复"), json_answer(approval_route)});
  testing::write_official_chat_store(env, provider);

  Headless app;
  Json asked = app.value("runtime:query", Json{{"sessionId", "s-ok"}, {"message", "要确认的事"}});
  EXPECT_EQ(asked["pendingApproval"], true);
  std::string call_id = asked["approval"]["callId"];
  Json shown = app.wait_for([&](const Json& line) { return line.value("event", "") == "chat:tool-confirm-request"; });
  EXPECT_EQ(shown["payload"]["callId"], call_id);
  EXPECT_EQ(shown["payload"]["name"], "runtime.query");
  std::string run_id = app.value("agent-runs:list-active", Json::object())[0]["id"];

  Json refused = app.answer("runtime:query", Json{{"sessionId", "s-ok"}, {"message", "插队"}});
  EXPECT_EQ(refused.value("error", ""), "该会话已有 agent 正在运行：" + run_id + " (runtime-query)") << refused.dump();

  app.call(2, "chat:confirm-tool", Json{{"callId", call_id}, {"confirmed", true}}, "ipc_send");
  Json end = app.checkpoint("s-ok", "chat.response_end");
  EXPECT_EQ(end["payload"]["payload"]["payload"]["content"], "批准后的答复");
  EXPECT_EQ(app.run_when(run_id, "completed")["outputSummary"], "批准后的答复");

  Json second = app.value("runtime:query", Json{{"sessionId", "s-no"}, {"message", "要拒绝的事"}});
  std::string second_run = app.value("agent-runs:list-active", Json::object())[0]["id"];
  app.call(3, "chat:confirm-tool", Json{{"callId", second["approval"]["callId"]}, {"confirmed", false}}, "ipc_send");
  Json cancelled = app.run_when(second_run, "cancelled");
  EXPECT_EQ(cancelled["error"], "runtime approval rejected");
  ASSERT_EQ(app.finish(), 0);
  EXPECT_EQ(provider.requests().size(), 3u);
}

}  // namespace
}  // namespace zarvo
