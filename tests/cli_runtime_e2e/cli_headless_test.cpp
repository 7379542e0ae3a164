// The CLI runtime channels through `zarvo --headless` and its daemon, with a
// script tool in ~/.local/bin: detection, inspection and discovery, a run
// with its tails, a background run polled and cancelled, and a network
// command that waits for approval: refused to the daemon's caller, approved
// from the shell, then reaching the test's listener on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "json/json_write.h"
#include "support/counting_listener.h"
#include "support/daemon_program.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::http_request;
using testing::raw_request;
using testing::reply_value;

struct CliProgram : testing::DaemonProgram {
  CliProgram() : testing::DaemonProgram(ZARVO_PROGRAM) {}
  int next_id = 1;
  Json ok(const std::string& channel, const Json& payload) {
    return reply_value(zarvo.invoke(next_id++, channel, payload));
  }
  std::string through_daemon(const std::string& channel, const Json& payload) {
    return raw_request(port, http_request("POST", "/api/ipc/invoke",
                                          json_compact_text(Json{{"channel", channel}, {"payload", payload}}),
                                          {{"Authorization", "Bearer " + token()}}))
        .body;
  }
};

TEST(CliProgram, ToolsRunsAndAnApprovalOnlyTheShellGives) {
  CliProgram p;
  ASSERT_GT(p.port, 0);
  const fs::path bin = fs::path(std::getenv("HOME")) / ".local" / "bin";
  fs::create_directories(bin);
  testing::write_file(bin / "zarvotool",
                      "#!/bin/sh\ncase \"$1\" in\n  --version) echo 'zarvotool 2.0';;\n"
                      "  *) printf 'Usage: zarvotool <command>\\n\\nCommands:\\n  build   Build it\\n"
                      "  serve   Serve it\\n';;\nesac\n");
  ::chmod((bin / "zarvotool").c_str(), 0755);

  Json detected = p.ok("cli-runtime:detect", {{"commands", {"zarvotool"}}});
  ASSERT_EQ(detected["tools"].size(), 1u) << detected.dump();
  EXPECT_EQ(detected["tools"][0]["health"], "ready");
  Json inspected = p.ok("cli-runtime:inspect", {{"command", "zarvotool"}});
  EXPECT_EQ(inspected["metadata"]["commandCount"], 2) << inspected.dump();
  EXPECT_EQ(p.ok("cli-runtime:discover", {{"query", "zarvotool"}})["tools"][0]["executable"], "zarvotool");

  const std::string work = p.ok("cli-runtime:create-environment", Json::object())["rootPath"];
  Json printed = p.ok("cli-runtime:execute", {{"argv", {"printf", "out-text"}}, {"cwd", work}});
  EXPECT_EQ(printed["status"], "completed");
  EXPECT_EQ(printed["stdoutTail"], "out-text");

  Json background = p.ok("cli-runtime:execute", {{"argv", {"sleep", "30"}}, {"cwd", work}, {"usePty", true}});
  EXPECT_EQ(p.ok("cli-runtime:poll-execution", {{"executionId", background["id"]}})["execution"]["status"], "running");
  EXPECT_EQ(p.ok("cli-runtime:cancel-execution", {{"executionId", background["id"]}})["status"], "cancelled");

  const testing::CountingListener listener;
  const Json curl = {{"argv", {"curl", "-s", "-m", "5", listener.url()}}, {"cwd", work}, {"sessionId", "s-e2e"}};
  Json waiting = p.ok("cli-runtime:execute", curl);
  EXPECT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  const std::string escalation = waiting["metadata"]["escalationId"];
  const Json approve = {{"escalationId", escalation}, {"scope", "session"}};
  EXPECT_NE(p.through_daemon("cli-runtime:approve-escalation", approve).find("审批只能由用户在应用窗口中处理"),
            std::string::npos);
  EXPECT_EQ(p.ok("cli-runtime:get-execution", {{"id", waiting["id"]}})["escalation"]["status"], "pending");
  EXPECT_EQ(p.ok("cli-runtime:approve-escalation", approve)["escalation"]["status"], "approved");
  Json rerun = p.ok("cli-runtime:execute", curl);
  EXPECT_EQ(rerun["stdoutTail"], "listener-ok") << rerun.dump();
  EXPECT_EQ(listener.hits(), 1);
}

}  // namespace
}  // namespace zarvo
