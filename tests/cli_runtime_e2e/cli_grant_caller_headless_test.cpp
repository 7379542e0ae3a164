// A grant is its caller's own, through `zarvo --headless` and its daemon: the
// person approves a network command of their chat for the session, and a
// local program holding the daemon's token that names the same chat in its
// own "cli-runtime:execute" gets a card of its own, reaching nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "json/json_write.h"
#include "support/counting_listener.h"
#include "support/daemon_program.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::http_request;
using testing::raw_request;
using testing::reply_value;

TEST(CliGrantCallerProgram, ALocalProgramNamingTheChatGetsACardOfItsOwn) {
  testing::DaemonProgram p(ZARVO_PROGRAM);
  ASSERT_GT(p.port, 0);
  int next_id = 1;
  auto window = [&](const std::string& channel, const Json& payload) {
    return reply_value(p.zarvo.invoke(next_id++, channel, payload));
  };
  auto daemon = [&](const std::string& channel, const Json& payload) {
    const std::string body =
        raw_request(p.port, http_request("POST", "/api/ipc/invoke",
                                         json_compact_text(Json{{"channel", channel}, {"payload", payload}}),
                                         {{"Authorization", "Bearer " + p.token()}}))
            .body;
    return Json::parse(body, nullptr, false);
  };
  const testing::CountingListener listener;
  // The workspace: a local program's command runs nowhere else.
  const std::string work = (p.env.home() / ".zarvo" / "spaces" / "default").string();
  std::filesystem::create_directories(work);
  const Json curl = {{"argv", {"curl", "-s", "-m", "5", listener.url()}}, {"cwd", work}, {"sessionId", "chat-1"}};
  Json waiting = window("cli-runtime:execute", curl);
  ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  window("cli-runtime:approve-escalation",
         {{"escalationId", waiting["metadata"]["escalationId"]}, {"scope", "session"}});
  EXPECT_EQ(window("cli-runtime:execute", curl)["stdoutTail"], "listener-ok");
  ASSERT_EQ(listener.hits(), 1);

  const Json asked = daemon("cli-runtime:execute", curl);
  ASSERT_TRUE(asked.is_object());
  EXPECT_EQ(asked.value("status", ""), "waiting-approval") << "ran under the chat's grant: " << asked.dump();
  EXPECT_NE(asked.value("metadata", Json::object()).value("escalationId", ""), waiting["metadata"]["escalationId"])
      << asked.dump();
  EXPECT_EQ(listener.hits(), 1);
}

}  // namespace
}  // namespace zarvo
