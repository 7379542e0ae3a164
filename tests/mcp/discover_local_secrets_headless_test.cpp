// Other programs' MCP settings hold their keys. Through `zarvo --headless`
// with the scripted model on 127.0.0.1: the model's direct action
// mcp.discoverLocal, in a turn the window started and in one a local
// program started through the daemon's "/api/ipc/send", learns each server's
// name, command, arguments and the names of its variables, never a value of
// them, a password in its address or its sign-in settings; the daemon's own
// "mcp:discover-local" is refused; the window's own call shows the server
// whole, as its import form does today.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "app_state/app_store.h"
#include "json/json_parse.h"
#include "json/json_write.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/official_chat_store.h"
#include "support/sent_tool_results.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEnvKey = "ENV-KEY-MARKER-5b1e";
constexpr const char* kAddressKey = "ADDRESS-KEY-MARKER-77c2";
constexpr const char* kSignInKey = "SIGN-IN-MARKER-93fd";

void write_other_programs_settings(const testing::TempEnv& env) {
  const Json claude{{"mcpServers",
                     {{"notes",
                       {{"command", "npx"},
                        {"args", {"-y", "@acme/notes-mcp"}},
                        {"env", {{"ACME_API_KEY", kEnvKey}, {"ACME_REGION", "eu"}}}}}}}};
  testing::write_file(env.config_home() / "Claude" / "claude_desktop_config.json", claude.dump());
  const Json codex{{"mcpServers",
                    {{"remote",
                      {{"url", std::string("https://user:") + kAddressKey + "@mcp.example.test/v1?key=" + kAddressKey},
                       {"oauth", {{"clientSecret", kSignInKey}}}}}}}};
  testing::write_file(env.home() / ".codex" / "mcp.json", codex.dump());
}

std::string discover_call() { return Json{{"action", "mcp.discoverLocal"}, {"payload", Json::object()}}.dump(); }

// What the model was told: named, never a key.
void expect_outline_only(const std::string& result) {
  EXPECT_EQ(result.find(kEnvKey), std::string::npos) << result;
  EXPECT_EQ(result.find(kAddressKey), std::string::npos) << result;
  EXPECT_EQ(result.find(kSignInKey), std::string::npos) << result;
  for (const char* named :
       {"notes", "npx", "@acme/notes-mcp", "ACME_API_KEY", "ACME_REGION", "remote", "https://mcp.example.test/v1"})
    EXPECT_NE(result.find(named), std::string::npos) << named << " in " << result;
}

TEST(DiscoverLocalMcpHeadless, TheModelAndLocalProgramsLearnNoKeyOfAnotherProgram) {
  enum class Road { kWindow, kDaemonSend };
  for (Road road : {Road::kWindow, Road::kDaemonSend}) {
    SCOPED_TRACE(road == Road::kWindow ? "a turn the window started" : "a turn a local program started");
    testing::FakeProvider provider;
    provider.script({testing::openai_tool_call_reply("c_discover", "workflow", discover_call()),
                     testing::openai_text_reply("找到了。")});
    testing::DaemonProgram p(ZARVO_PROGRAM, [&](const testing::TempEnv& env) {
      testing::write_official_chat_store(env, provider,
                                         [](AppStore& store) { testing::enable_daemon_on_any_port(store); });
      write_other_programs_settings(env);
    });
    ASSERT_GT(p.port, 0);
    const Json message = {{"sessionId", "s-discover"}, {"message", "本机有哪些 MCP 服务器？"}};
    if (road == Road::kWindow) {
      p.zarvo.call(1, "chat:send-message", message, "ipc_send");
    } else {
      testing::RawReply sent =
          testing::raw_request(p.port, testing::http_request("POST", "/api/ipc/send",
                                                             json_compact_text(Json{{"channel", "chat:send-message"},
                                                                                    {"payload", message}}),
                                                             {{"Authorization", "Bearer " + p.token()}}));
      ASSERT_EQ(sent.status, 200) << sent.body;
    }
    for (int i = 0; i < 2000 && provider.request_count() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto results = testing::sent_tool_results(provider);
    ASSERT_TRUE(results.contains("c_discover")) << provider.request_count();
    expect_outline_only(results.at("c_discover"));

    // The daemon's own channel stays closed.
    const Json direct = testing::daemon_invoke(p.port, p.token(), "mcp:discover-local", Json::object());
    EXPECT_EQ(direct.dump().find(kEnvKey), std::string::npos) << direct.dump();
    EXPECT_NE(direct.dump().find("审批只能由用户在应用窗口中处理"), std::string::npos) << direct.dump();

    // The window's own form shows the servers as the files hold them.
    const Json shown = testing::reply_value(p.zarvo.invoke(2, "mcp:discover-local", Json::object()));
    EXPECT_NE(shown.dump().find(kEnvKey), std::string::npos) << shown.dump();
    provider.cut_bodies();
    EXPECT_EQ(p.zarvo.finish(), 0);
  }
}

}  // namespace
}  // namespace zarvo
