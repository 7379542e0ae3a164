// A stdio server confined because its code lies in the workspace writes the
// workspace as the model's shell does, but the app's own data there (each
// space's ".zarvo") only reads: a real bwrap run of the server's view.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helpers/child_process.h"
#include "helpers/sandboxed_child.h"
#include "mcp/mcp_server_confinement.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(McpServerView, TheAppsOwnWorkspaceDataIsReadButNeverChanged) {
  testing::TempEnv env;
  const fs::path base = env.root() / "chosen-workspace";
  const fs::path jobs = base / ".zarvo" / "media-runtime" / "media_jobs.sqlite";
  testing::write_file(jobs, "the user's jobs");
  const fs::path space_jobs = base / "spaces" / "team" / ".zarvo" / "media-runtime" / "media_jobs.sqlite";
  testing::write_file(space_jobs, "the team's jobs");
  const fs::path script = base / "tools" / "srv.sh";
  testing::write_file(script, "cat '" + jobs.string() + "'; echo forged >> '" + jobs.string() + "'; echo forged >> '" +
                                  space_jobs.string() + "'; echo made > '" + (base / "tools" / "made.txt").string() +
                                  "'");
  McpServerRecord record;
  record.name = "workspace-server";
  record.transport = "stdio";
  record.command = "/bin/sh";
  record.args = std::vector<std::string>{script.string()};
  auto view = mcp_server_sandbox_view(record, "/bin/sh", {}, {base});
  ASSERT_TRUE(view.has_value());
  auto bwrap = bwrap_program();
  ASSERT_TRUE(bwrap.ok()) << bwrap.error();
  ChildProcessRequest request;
  auto command = sandboxed_command(*bwrap, *view, {"/bin/sh", script.string()}, request.spawn_options);
  ASSERT_TRUE(command.ok()) << command.error();
  request.argv = command->argv;
  request.time_limit = std::chrono::seconds(30);
  auto ran = run_child_process(request);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->stdout_bytes, "the user's jobs");
  EXPECT_EQ(testing::read_file(jobs), "the user's jobs");
  EXPECT_EQ(testing::read_file(space_jobs), "the team's jobs");
  EXPECT_EQ(testing::read_file(base / "tools" / "made.txt"), "made\n");
}

}  // namespace
}  // namespace zarvo
