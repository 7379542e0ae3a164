// The assistant daemon from outside: `zarvo --headless` on a home whose
// daemon is enabled and starts automatically on a port the system picks.
// The restore binds it, the listening line names the port, and a program on
// this machine needs the token file's token for everything but the health
// check; the token channels are not reachable through the daemon; a stop
// ends the listener. What a person typed into a feedback report reaches a
// caller through the daemon only redacted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_state/app_store.h"
#include "json/json_write.h"
#include "records/record.h"
#include "support/daemon_program.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::http_request;
using testing::raw_request;

// The program on a home whose daemon is restored on a port the system picks.
struct DaemonProgram : testing::DaemonProgram {
  DaemonProgram() : testing::DaemonProgram(ZARVO_PROGRAM) {}
};

TEST(AssistantDaemonProgram, RestoredOnAPickedPortAndGuardedByItsToken) {
  DaemonProgram program;
  testing::TempEnv& env = program.env;
  testing::HeadlessSession& zarvo = program.zarvo;
  int port = program.port;
  ASSERT_GT(port, 0);

  struct stat info {};
  ASSERT_EQ(::stat((env.app_data() / "assistant-daemon.token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string token = program.token();

  EXPECT_EQ(raw_request(port, http_request("GET", "/api/ipc/health")).status, 200);
  std::string version = R"({"channel":"app:get-version"})";
  EXPECT_EQ(raw_request(port, http_request("POST", "/api/ipc/invoke", version)).status, 401);
  auto answered =
      raw_request(port, http_request("POST", "/api/ipc/invoke", version, {{"Authorization", "Bearer " + token}}));
  EXPECT_EQ(answered.status, 200);
  EXPECT_TRUE(answered.json().is_string()) << answered.body;
  auto hidden =
      raw_request(port, http_request("POST", "/api/ipc/invoke", R"({"channel":"assistant:daemon-rotate-token"})",
                                     {{"X-Auth-Token", token}}));
  EXPECT_EQ(hidden.status, 400);

  Json pool = testing::reply_value(zarvo.invoke(1, "background-workers:get-pool-state", nullptr));
  EXPECT_NE(json_compact_text(pool).find("\"port\":" + std::to_string(port)), std::string::npos) << pool;
  Json stopped = testing::reply_value(zarvo.invoke(2, "assistant:daemon-stop", nullptr));
  EXPECT_EQ(stopped["listening"], false);
  EXPECT_EQ(raw_request(port, http_request("GET", "/api/ipc/health")).status, 0);
  EXPECT_EQ(zarvo.finish(), 0);
}

TEST(AssistantDaemonProgram, PendingReportsReachOutsideCallersRedacted) {
  DaemonProgram program;
  testing::HeadlessSession& zarvo = program.zarvo;
  ASSERT_GT(program.port, 0);
  const std::string key = "sk-typed0123456789abcdefXYZ";
  const std::string typed = "我的密钥是 " + key + " 请看";
  Json created = testing::reply_value(zarvo.invoke(
      1, "logs:create-feedback-report",
      {{"title", "密钥 " + key}, {"content", typed}, {"uploadNow", false}, {"context", {{"note", typed}}}}));
  ASSERT_EQ(created["success"], true) << created.dump();

  // The window sees the report as it was typed…
  Json window = testing::reply_value(zarvo.invoke(2, "logs:list-pending-reports", nullptr));
  ASSERT_TRUE(window.is_array());
  EXPECT_NE(window.dump().find(key), std::string::npos);
  // …a caller through the daemon as its upload would send it.
  auto outside =
      raw_request(program.port, http_request("POST", "/api/ipc/invoke", R"({"channel":"logs:list-pending-reports"})",
                                             {{"Authorization", "Bearer " + program.token()}}));
  ASSERT_EQ(outside.status, 200) << outside.body;
  ASSERT_TRUE(outside.json().is_array()) << outside.body;
  EXPECT_EQ(outside.json().size(), window.size());
  EXPECT_EQ(outside.body.find(key), std::string::npos) << outside.body;
  EXPECT_EQ(outside.json()[0]["id"], window[0]["id"]);
  EXPECT_EQ(zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
