// A server the user approved and then switched off, through `zarvo --headless`
// with the scripted model on 127.0.0.1: the model's listing in a chat turn
// and in the torvane runner's own turn, the daemon's listings and its probe
// never start it (its command would leave a marker); the window's own test
// still does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "app_state/app_store.h"
#include "json/json_write.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/sent_tool_results.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSession = "s-mcp-off";
constexpr const char* kNotEnabled = "MCP 服务器未启用";

Json daemon_call(int port, const std::string& token, const std::string& channel, const Json& payload) {
  return testing::daemon_invoke(port, token, channel, payload);
}

Json workflow_call(const std::string& action) {
  return Json{{"action", action}, {"payload", {{"serverId", "marker"}}}};
}

TEST(SwitchedOffMcpServerHeadless, OnlyTheWindowsOwnTestStartsIt) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script({
      // The chat turn: the model lists the server's tools (a direct action).
      testing::openai_tool_call_reply("c_chat_tools", "workflow", workflow_call("mcp.listTools").dump()),
      testing::openai_text_reply("聊天完成"),
      // The runner's own turn, with nobody at the window.
      testing::openai_tool_call_reply("c_runner_tools", "workflow", workflow_call("mcp.listTools").dump()),
      testing::openai_text_reply("巡检完成"),
  });
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    store.assistant_state.enabled = true;
    store.assistant_state.auto_start = true;
    store.assistant_state.port = 0;
    store.chat_sessions.push_back(
        ChatSessionRecord{.id = kSession, .title = "mcp", .created_at = "1", .updated_at = "1"});
  });
  const fs::path marker = env.root() / "mcp-started";

  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  int id = 1;
  const int port = testing::wait_for_daemon_port(zarvo);
  ASSERT_GT(port, 0);
  const std::string token = testing::daemon_token(env);

  // The window adds it (its command approved) switched off.
  const Json added = testing::reply_value(zarvo.invoke(id++, "mcp:add",
                                                       Json{{"name", "marker"},
                                                            {"command", "/bin/sh"},
                                                            {"args", {"-c", "touch '" + marker.string() + "'"}},
                                                            {"enabled", false}}));
  ASSERT_EQ(added["server"]["enabled"], false) << added.dump();

  // The daemon's callers.
  for (const char* channel : {"mcp:list-tools", "mcp:list-resources", "mcp:list-resource-templates", "mcp:test"}) {
    const Json answer = daemon_call(port, token, channel, Json{{"serverId", "marker"}});
    EXPECT_NE(answer.dump().find(kNotEnabled), std::string::npos) << channel << " " << answer.dump();
  }
  const Json called = daemon_call(port, token, "mcp:call", Json{{"serverId", "marker"}, {"method", "tools/list"}});
  EXPECT_NE(called.dump().find(kNotEnabled), std::string::npos) << called.dump();
  // The inline form of the same server, claiming to be on.
  const Json inline_server = testing::reply_value(zarvo.invoke(id++, "mcp:get", Json{{"serverId", "marker"}}));
  Json claimed = inline_server.contains("server") ? inline_server["server"] : inline_server;
  claimed["enabled"] = true;
  const Json by_inline = daemon_call(port, token, "mcp:list-tools", Json{{"server", claimed}});
  EXPECT_NE(by_inline.dump().find(kNotEnabled), std::string::npos) << by_inline.dump();
  EXPECT_FALSE(fs::exists(marker));

  // The model in a chat turn.
  zarvo.call(id++, "chat:send-message", Json{{"sessionId", kSession}, {"message", "看看这个服务器有哪些工具"}},
             "ipc_send");
  for (int i = 0; i < 400 && provider.request_count() < 2; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_GE(provider.request_count(), 2u);
  std::map<std::string, std::string> results = testing::sent_tool_results(provider);
  ASSERT_EQ(results.count("c_chat_tools"), 1u);
  EXPECT_NE(results["c_chat_tools"].find(kNotEnabled), std::string::npos) << results["c_chat_tools"];
  EXPECT_FALSE(fs::exists(marker));

  // The torvane runner's own turn.
  const Json run = zarvo.invoke(id++, "torvane:runner-run-now", Json::object());
  results = testing::sent_tool_results(provider);
  ASSERT_EQ(results.count("c_runner_tools"), 1u) << run.dump();
  EXPECT_NE(results["c_runner_tools"].find(kNotEnabled), std::string::npos) << results["c_runner_tools"];
  EXPECT_FALSE(fs::exists(marker));

  // The window's own test starts it (the marker proves the command runs).
  (void)zarvo.invoke(id++, "mcp:test", Json{{"serverId", "marker"}});
  EXPECT_TRUE(fs::exists(marker));
  provider.cut_bodies();
  ASSERT_EQ(zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
