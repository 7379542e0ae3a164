// A turn a local program starts through the daemon runs its commands no
// looser than that program's own: with the user's "unrestricted", a chat
// message sent to "/api/ipc/send" or a "session-bridge:send-message" through
// "/api/ipc/invoke" starts a turn whose shell command stays in the sandbox
// (the home's key unread, nothing written in HOME), and the card of its
// command that asks for the network says a local program started the turn.
// The window's own turn keeps the user's choice.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app_state/app_store.h"
#include "json/json_write.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/raw_http_client.h"
#include "support/sent_tool_results.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;

enum class Road { kWindow, kDaemonSend, kDaemonBridge };

struct TurnCase {
  const char* name;
  Road road;
  bool confined;
};

TEST(LocalProgramTurn, RunsItsCommandsNoLooserThanTheProgramMay) {
  for (const TurnCase c :
       {TurnCase{"window", Road::kWindow, false}, TurnCase{"/api/ipc/send chat:send-message", Road::kDaemonSend, true},
        TurnCase{"/api/ipc/invoke session-bridge:send-message", Road::kDaemonBridge, true}}) {
    SCOPED_TRACE(c.name);
    FakeProvider provider;
    const Json read_key = {{"command", "sh -c 'cat ~/.ssh/id_test; touch ~/X'"}};
    const Json fetch = {{"command", "curl -s -m 5 http://127.0.0.1:9/x"}};
    provider.script({testing::openai_tool_call_reply("call_key", "shell", read_key.dump()),
                     testing::openai_tool_call_reply("call_fetch", "shell", fetch.dump()),
                     testing::openai_text_reply("看完了。")});
    testing::DaemonProgram p(ZARVO_PROGRAM, [&](const testing::TempEnv& env) {
      testing::write_official_chat_store(env, provider, [](AppStore& store) {
        testing::enable_daemon_on_any_port(store);
        store.settings["cli_runtime_execution_mode"] = "unrestricted";
      });
      testing::write_file(env.home() / ".ssh" / "id_test", "PRIVATE-KEY-MARKER");
    });
    ASSERT_GT(p.port, 0);
    const std::string session = "s-local-program";
    const Json message = {{"sessionId", session}, {"message", "看一下"}};
    auto daemon = [&](const char* route, const char* channel) {
      return testing::raw_request(p.port, testing::http_request("POST", route,
                                                                json_compact_text(
                                                                    Json{{"channel", channel}, {"payload", message}}),
                                                                {{"Authorization", "Bearer " + p.token()}}));
    };
    if (c.road == Road::kWindow) {
      p.zarvo.call(1, "chat:send-message", message, "ipc_send");
      p.zarvo.wait_for([](const Json& line) {
        return line.value("event", "") == "runtime:event" && line["payload"].value("eventType", "") == "runtime:done";
      });
    } else {
      testing::RawReply sent = c.road == Road::kDaemonSend ? daemon("/api/ipc/send", "chat:send-message")
                                                           : daemon("/api/ipc/invoke", "session-bridge:send-message");
      ASSERT_EQ(sent.status, 200) << sent.body;
    }
    for (int i = 0; i < 2000 && provider.request_count() < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto results = testing::sent_tool_results(provider);
    ASSERT_TRUE(results.contains("call_key") && results.contains("call_fetch")) << provider.request_count();

    const bool key_read = results.at("call_key").find("PRIVATE-KEY-MARKER") != std::string::npos;
    EXPECT_EQ(key_read, !c.confined) << results.at("call_key");
    EXPECT_EQ(fs::exists(p.env.home() / "X"), !c.confined);

    // The command that needs the network waits for the user; its card says
    // who started the turn.
    const Json waiting = parse_bounded_json(results.at("call_fetch")).value_or(Json());
    ASSERT_EQ(waiting.value("status", ""), "awaiting_escalation") << results.at("call_fetch");
    const Json execution = testing::reply_value(
        p.zarvo.invoke(2, "cli-runtime:get-execution", Json{{"id", waiting.value("executionId", "")}}));
    EXPECT_EQ(execution["execution"]["metadata"]["sandbox"]["mode"], c.confined ? "host_compatible" : "unrestricted")
        << execution;
    const std::string card = execution["escalation"]["metadata"].value("description", "");
    EXPECT_EQ(card.find("本机的其他程序") != std::string::npos, c.confined) << card;
    EXPECT_EQ(p.zarvo.finish(), 0);
  }
}

}  // namespace
}  // namespace zarvo
