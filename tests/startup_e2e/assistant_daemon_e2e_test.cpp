// The assistant daemon from outside: `zarvo --headless` on a home whose
// daemon is enabled and starts automatically on a port the system picks.
// The restore binds it, the listening line names the port, and a program on
// this machine needs the token file's token for everything but the health
// check; the token channels are not reachable through the daemon; a stop
// ends the listener.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_state/app_store.h"
#include "json/json_write.h"
#include "records/record.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::http_request;
using testing::raw_request;

TEST(AssistantDaemonProgram, RestoredOnAPickedPortAndGuardedByItsToken) {
  testing::TempEnv env;
  AppStore store = testing::initial_local_store();
  store.assistant_state.enabled = true;
  store.assistant_state.auto_start = true;
  store.assistant_state.port = 0;
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  const std::string prefix = "assistant daemon listening on http://127.0.0.1:";
  Json line = zarvo.wait_for([&](const Json& l) {
    return l.value("event", "") == "assistant:daemon-log" &&
           l["payload"].value("message", "").rfind(prefix, 0) == 0;
  });
  ASSERT_TRUE(line.is_object());
  int port = std::stoi(line["payload"]["message"].get<std::string>().substr(prefix.size()));
  ASSERT_GT(port, 0);

  struct stat info {};
  ASSERT_EQ(::stat((env.app_data() / "assistant-daemon.token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string token = testing::read_file(env.app_data() / "assistant-daemon.token");
  while (!token.empty() && token.back() == '\n') token.pop_back();

  EXPECT_EQ(raw_request(port, http_request("GET", "/api/ipc/health")).status, 200);
  std::string version = R"({"channel":"app:get-version"})";
  EXPECT_EQ(raw_request(port, http_request("POST", "/api/ipc/invoke", version)).status, 401);
  auto answered = raw_request(port, http_request("POST", "/api/ipc/invoke", version, {{"Authorization", "Bearer " + token}}));
  EXPECT_EQ(answered.status, 200);
  EXPECT_TRUE(answered.json().is_string()) << answered.body;
  auto hidden = raw_request(port, http_request("POST", "/api/ipc/invoke", R"({"channel":"assistant:daemon-rotate-token"})",
                                               {{"X-Auth-Token", token}}));
  EXPECT_EQ(hidden.status, 400);

  Json pool = testing::reply_value(zarvo.invoke(1, "background-workers:get-pool-state", nullptr));
  EXPECT_NE(json_compact_text(pool).find("\"port\":" + std::to_string(port)), std::string::npos) << pool;
  Json stopped = testing::reply_value(zarvo.invoke(2, "assistant:daemon-stop", nullptr));
  EXPECT_EQ(stopped["listening"], false);
  EXPECT_EQ(raw_request(port, http_request("GET", "/api/ipc/health")).status, 0);
  EXPECT_EQ(zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
