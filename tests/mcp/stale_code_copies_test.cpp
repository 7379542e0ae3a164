// The copies of MCP servers' code at a start: one a kill cut off while it
// was taken (named by no approval) goes, with what it held; the copy an
// approval runs stays, and so does one a living process is making.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/paths.h"
#include "helpers/file_hash.h"
#include "helpers/process_start.h"
#include "helpers/time_ids.h"
#include "mcp/mcp_launch_approval.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

fs::path copy_folder(const std::string& server_id, const std::string& name) {
  return app_data_dir() / "mcp-code" / sha256_text_hex(server_id).substr(0, 32) / name;
}

// A copy as a kill leaves it: some of the server's files, no approval.
fs::path plant_copy(const std::string& server_id, const std::string& name) {
  const fs::path folder = copy_folder(server_id, name);
  testing::write_file(folder / "0" / "node_modules" / "pkg" / "index.js", "module.exports = 1;\n");
  testing::write_file(folder / "0" / "server.js", "require('pkg');\n");
  return folder;
}

std::string copy_name(int64_t ms, pid_t pid) { return "c" + std::to_string(ms) + "-" + std::to_string(pid) + "-1"; }

pid_t a_pid_no_process_has() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

int64_t started_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(process_start_time().time_since_epoch()).count();
}

TEST(McpStaleCodeCopies, OnlyTheCopiesNoApprovalNamesAndNoLivingProcessMakesGo) {
  testing::TempEnv env;
  const std::string server = "mcp-everything";
  const std::string approved = copy_name(now_millis() - 60'000, a_pid_no_process_has());
  testing::write_file(
      app_data_dir() / "mcp-approvals.json",
      Json{{server, {{"network", true}, {"codeCopy", {{"name", approved}, {"folders", {"/srv"}}}}}}}.dump());
  struct Case {
    const char* what;
    std::string name;
    bool stays;
  };
  const Case cases[] = {
      {"named by the approval", approved, true},
      {"cut off by a kill", copy_name(now_millis() - 30'000, a_pid_no_process_has()), false},
      {"an earlier program of this pid", copy_name(started_ms() - 5'000, ::getpid()), false},
      {"begun by this process", copy_name(now_millis(), ::getpid()), true},
      {"begun by a living process", copy_name(now_millis(), ::getppid()), true},
      {"no copy's name", "notes", true},
  };
  for (const Case& c : cases) plant_copy(server, c.name);
  const fs::path other_server = plant_copy("mcp-gone", copy_name(now_millis() - 1'000, a_pid_no_process_has()));

  EXPECT_EQ(remove_stale_mcp_code_copies_at_start(), 3u);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(copy_folder(server, c.name)), c.stays) << c.what;
  EXPECT_FALSE(fs::exists(other_server.parent_path()));
}

// The start itself removes such a copy.
TEST(McpStaleCodeCopies, AStartRemovesACopyAKillCutOff) {
  testing::TempEnv env;
  const fs::path cut_off = plant_copy("mcp-everything", copy_name(now_millis() - 30'000, a_pid_no_process_has()));
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  (void)testing::ask_channel(child, 1, "app:get-version", Json::object());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fs::exists(cut_off) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fs::exists(cut_off));
  testing::finish_headless(child);
}

}  // namespace
}  // namespace zarvo
