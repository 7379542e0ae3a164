// The user's approval of a stdio server covers its program where the model's
// confined shell could rewrite it: a script in the workspace, approved in the
// window, starts again unchanged; rewritten after the approval it is refused
// at its next start with "MCP 服务器的程序已改变，需要重新批准" until the user
// approves the server again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChanged = "MCP 服务器的程序已改变，需要重新批准";

struct Program {
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  ~Program() { (void)testing::finish_headless(child); }
  Json value(const char* channel, const Json& payload) {
    Json reply = testing::ask_channel(child, id++, channel, payload).reply;
    return reply.contains("value") ? reply["value"] : reply;
  }
};

bool lists_echo(const Json& answer) {
  if (!answer.is_object() || answer.value("success", false) != true) return false;
  for (const Json& tool : answer["response"]["result"].value("tools", Json::array()))
    if (tool.value("name", "") == "echo") return true;
  return false;
}

TEST(McpProgramApproval, AWorkspaceScriptRewrittenAfterApprovalIsRefusedUntilApprovedAgain) {
  testing::TempEnv env;
  const fs::path script = env.home() / ".zarvo" / "spaces" / "default" / "tools" / "srv.mjs";
  fs::create_directories(script.parent_path());
  fs::copy_file(fs::path(ZARVO_MCP_FIXTURES) / "trial_server.mjs", script);
  const Json server{{"serverId", "mcp-srv"}};
  Program p;

  Json added = p.value("mcp:add", {{"name", "srv"}, {"command", "node"}, {"args", {script.string()}}, {"enabled", true}});
  ASSERT_EQ(added.value("success", false), true) << added.dump();
  Json first = p.value("mcp:list-tools", server);
  EXPECT_TRUE(lists_echo(first)) << first.dump();

  // Unchanged, it starts again after its session ended.
  ASSERT_EQ(p.value("mcp:disconnect-all", Json::object()).value("success", false), true);
  Json again = p.value("mcp:list-tools", server);
  EXPECT_TRUE(lists_echo(again)) << again.dump();
  EXPECT_EQ(p.value("mcp:get", server)["launchApproved"], true);

  // What the model's shell can do in the workspace: the script changes.
  std::ofstream(script, std::ios::app) << "\n// rewritten after the approval\n";
  ASSERT_EQ(p.value("mcp:disconnect-all", Json::object()).value("success", false), true);
  Json refused = p.value("mcp:list-tools", server);
  EXPECT_FALSE(lists_echo(refused)) << refused.dump();
  EXPECT_NE(refused.dump().find(kChanged), std::string::npos) << refused.dump();
  EXPECT_EQ(p.value("mcp:get", server)["launchApproved"], false);

  // The user switches it on again in the window: that approves what is there now.
  ASSERT_EQ(p.value("mcp:enable", server).value("success", false), true);
  Json approved = p.value("mcp:list-tools", server);
  EXPECT_TRUE(lists_echo(approved)) << approved.dump();
}

}  // namespace
}  // namespace zarvo
