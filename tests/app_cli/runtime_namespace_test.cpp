// The runtime namespace over a recording chain: each command's channel and
// payload with its defaults, the group verbs' defaults, the required values'
// texts and the removed "team" verb, all before any channel.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"

namespace zarvo {
namespace {

class RuntimeTool : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "tasks:cancel") return Error{"任务不存在"};
    return RecordingNamespace::answer(channel, payload);
  }
};

TEST_F(RuntimeTool, EachCommandSendsItsChannelAndPayload) {
  const testing::SendCase cases[] = {
      {"runtime query", nullptr, R"(runtime:query {"message":"","modelConfig":null,"sessionId":null})"},
      {"runtime query --message hi", Json{{"sessionId", " s1 "}, {"modelConfig", {{"model", "m"}}}},
       R"(runtime:query {"message":"hi","modelConfig":{"model":"m"},"sessionId":"s1"})"},
      {"runtime resume", nullptr, R"(runtime:resume {"sessionId":""})"},
      {"runtime fork-session --session-id s2", nullptr, R"(runtime:fork-session {"sessionId":"s2"})"},
      {"runtime get-trace", nullptr, R"(runtime:get-trace {"limit":50,"sessionId":""})"},
      {"runtime get-checkpoints --limit 20", Json{{"limit", 9}},
       R"(runtime:get-checkpoints {"limit":20,"sessionId":""})"},
      {"runtime get-tool-results", Json{{"limit", 2.5}, {"sessionId", "s"}},
       R"(runtime:get-tool-results {"limit":50,"sessionId":"s"})"},
      {"runtime get-trace", Json{{"limit", "20"}}, R"(runtime:get-trace {"limit":50,"sessionId":""})"},
      {"runtime get-trace", Json{{"limit", 7}}, R"(runtime:get-trace {"limit":7,"sessionId":""})"},
      {"runtime session-enter-diagnostics", nullptr,
       R"(chat:create-diagnostics-session {"contextId":null,"contextType":null,"title":null})"},
      {"runtime session-enter-diagnostics --title T --context-type task", Json{{"contextId", "c"}},
       R"(chat:create-diagnostics-session {"contextId":"c","contextType":"task","title":"T"})"},
      {"runtime tasks", nullptr, "tasks:list {}"},
      {"runtime tasks list --x 1", nullptr, "tasks:list {}"},
      {"runtime tasks get --task-id t1", nullptr, R"(tasks:get {"taskId":"t1"})"},
      {"runtime tasks resume", Json{{"taskId", " t2 "}}, R"(tasks:resume {"taskId":"t2"})"},
      {"runtime tasks create --title a --goal g", Json{{"title", "b"}}, R"(tasks:create {"goal":"g","title":"b"})"},
      {"runtime tasks create --title a", Json{{"payload", "raw"}, {"title", "b"}}, R"(tasks:create "raw")"},
      {"runtime background", nullptr, "background-tasks:list {}"},
      {"runtime background get --taskId 4", nullptr, R"(background-tasks:get {"taskId":"4"})"},
      {"runtime background cancel", Json{{"taskId", "b1"}}, R"(background-tasks:cancel {"taskId":"b1"})"},
      {"runtime session-bridge", nullptr, "session-bridge:status {}"},
      {"runtime session-bridge list-sessions", nullptr, "session-bridge:list-sessions {}"},
      {"runtime session-bridge get-session --session-id s3", nullptr,
       R"(session-bridge:get-session {"sessionId":"s3"})"},
  };
  expect_sends(cases);
}

TEST_F(RuntimeTool, TextsAnsweredBeforeAnyChannel) {
  const testing::RefusalCase cases[] = {
      {"runtime team", nullptr, "runtime team actions have been removed from the app surface"},
      {"runtime team list --id x", nullptr, "runtime team actions have been removed from the app surface"},
      {"runtime tasks get", Json{{"taskId", "  "}}, "runtime tasks get requires --task-id"},
      {"runtime tasks resume", nullptr, "runtime tasks resume requires --task-id"},
      {"runtime tasks cancel", nullptr, "runtime tasks cancel requires --task-id"},
      {"runtime tasks delete", nullptr, "unsupported runtime tasks action: delete"},
      {"runtime background get", nullptr, "runtime background get requires --task-id"},
      {"runtime background cancel", nullptr, "runtime background cancel requires --task-id"},
      {"runtime background resume", nullptr, "unsupported runtime background action: resume"},
      {"runtime session-bridge get-session", Json{{"sessionId", ""}},
       "runtime session-bridge get-session requires --session-id"},
      {"runtime session-bridge stop", nullptr, "unsupported runtime session-bridge action: stop"},
      {"runtime Query", nullptr, "unsupported runtime action: Query"},
      {"runtime tasks get --", nullptr, "invalid empty option"},
      {"runtime nothing --", nullptr, "invalid empty option"},
  };
  expect_refused(cases);
  auto help = run("runtime");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("runtime"));
  EXPECT_TRUE(sent.empty());
  auto cancelled = run("runtime tasks cancel --task-id t9");
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), "任务不存在");
}

}  // namespace
}  // namespace zarvo
