// A grant is its caller's own: what the person approved for the commands of
// a chat (the window's, the model's) covers none of a local program's that
// names the same chat through the daemon, and what they approved for a
// local program's command covers none of the chat's.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_channel_calls.h"
#include "cli_runtime/cli_store.h"
#include "support/counting_listener.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(CliGrantCallers, AGrantCoversOnlyTheKindOfCallerItWasMadeFor) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  const std::string root = current_workspace_root(*state).value();
  fs::create_directories(root);
  ASSERT_TRUE(testing::add_chat_session(*state, "chat-1", std::nullopt));
  const testing::CountingListener listener;
  struct Case {
    const char* name;
    ChannelCaller granted;  // whose card the person approved
    ChannelCaller other;    // who then names the same chat
    const char* scope;
  };
  const std::vector<Case> cases = {
      {"chat-session", ChannelCaller::AgentTool, ChannelCaller::Outside, "session"},
      {"chat-always", ChannelCaller::AgentTool, ChannelCaller::Outside, "always"},
      {"window-session", ChannelCaller::Window, ChannelCaller::Outside, "session"},
      {"local-program-session", ChannelCaller::Outside, ChannelCaller::AgentTool, "session"},
      {"local-program-always", ChannelCaller::Outside, ChannelCaller::Window, "always"},
  };
  int hits = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json payload = {{"argv", {"curl", "-s", "-m", "5", listener.url() + "?" + c.name}},
                          {"cwd", root},
                          {"sessionId", "chat-1"}};
    Json waiting = testing::cli_done(*state, "cli-runtime:execute", payload, c.granted);
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    testing::cli_done(*state, "cli-runtime:approve-escalation",
                      {{"escalationId", waiting["metadata"]["escalationId"]}, {"scope", c.scope}});
    Json granted = testing::cli_done(*state, "cli-runtime:execute", payload, c.granted);
    EXPECT_EQ(granted["status"], "completed") << granted.dump();
    EXPECT_EQ(listener.hits(), ++hits);
    // The other kind of caller, naming the same chat, gets a card of its own.
    Json other = testing::cli_done(*state, "cli-runtime:execute", payload, c.other);
    EXPECT_EQ(other["status"], "waiting-approval") << "ran under another caller's grant: " << other.dump();
    EXPECT_NE(other["metadata"].value("escalationId", ""), waiting["metadata"]["escalationId"]);
    EXPECT_EQ(listener.hits(), hits);
    // And its grant's caller still runs under it.
    EXPECT_EQ(testing::cli_done(*state, "cli-runtime:execute", payload, c.granted)["status"], "completed");
    EXPECT_EQ(listener.hits(), ++hits);
  }
  testing::wait_background_runs_end();
}

}  // namespace
}  // namespace zarvo
