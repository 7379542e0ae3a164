// The MCP channels through `zarvo --headless`: a server added, probed and
// called, then the program's exit ends the server's process; no env value
// reaches a log.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

const std::string kFixtures = ZARVO_MCP_FIXTURES;

TEST(McpHeadless, AddTestCallAndExit) {
  testing::TempEnv env;
  const auto marker = env.root() / "trial-marker";
  const std::string secret = "env-value-9f31c";
  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  const Json added = testing::reply_value(zarvo.invoke(
      1, "mcp:add",
      Json{{"name", "trial"},
           {"command", "node"},
           {"args", {kFixtures + "/trial_server.mjs"}},
           {"env", {{"TRIAL_MARKER", marker.string()}, {"TRIAL_SECRET", secret}}},
           {"enabled", true}}));
  EXPECT_EQ(added["mode"], "add");
  const Json tested = testing::reply_value(zarvo.invoke(2, "mcp:test", Json{{"serverId", "trial"}}));
  EXPECT_EQ(tested["message"], "连接成功");
  EXPECT_EQ(tested["detail"], "initialized trial (2024-11-05) · tools 8 · resources 0 · templates 0 · persistent");
  const Json called = testing::reply_value(zarvo.invoke(
      3, "mcp:call",
      Json{{"serverId", "trial"},
           {"method", "tools/call"},
           {"params", {{"name", "echo"}, {"arguments", {{"message", "hi"}}}}}}));
  EXPECT_EQ(called["response"]["result"]["content"][0]["text"], "Echo: hi");
  EXPECT_EQ(zarvo.finish(), 0);

  std::ifstream in(marker);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  const pid_t server = static_cast<pid_t>(std::stol(line.substr(line.find(' ') + 1)));
  EXPECT_NE(::kill(server, 0), 0) << "the server outlived the program";

  for (const auto& entry : std::filesystem::recursive_directory_iterator(env.app_data())) {
    if (!entry.is_regular_file() || entry.path().extension() == ".json") continue;
    EXPECT_EQ(testing::read_file(entry.path()).find(secret), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace zarvo
