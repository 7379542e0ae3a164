// A local program holding the daemon's token, against `zarvo --headless`
// with its daemon on a free port: the brand draft's confirmation route,
// which would make a brand space and switch to it, is refused as its
// channel is; signing in or out, the spaces, the microphone and the
// clipboard are refused to it too, and none of it changes what the window
// sees; the capture routes it is given still work.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "json/json_write.h"
#include "support/daemon_program.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::http_request;
using testing::raw_request;
using testing::reply_value;

const std::string kUserOnly = "审批只能由用户在应用窗口中处理";

struct OutsideProgram : testing::DaemonProgram {
  OutsideProgram() : testing::DaemonProgram(ZARVO_PROGRAM) {}
  int next_id = 1;
  std::map<std::string, std::string> auth() const { return {{"Authorization", "Bearer " + token()}}; }
  // The window's own call, through the headless shell.
  Json window(const std::string& channel, const Json& payload = Json::object()) {
    return reply_value(zarvo.invoke(next_id++, channel, payload));
  }
  testing::RawReply route(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    return raw_request(port, http_request(method, path, json_compact_text(body), auth()));
  }
  testing::RawReply invoke(const std::string& channel, const Json& payload) {
    return route("POST", "/api/ipc/invoke", Json{{"channel", channel}, {"payload", payload}});
  }
};

TEST(OutsideCallersDaemon, TheBrandDraftIsConfirmedOnlyAtTheWindow) {
  OutsideProgram p;
  ASSERT_GT(p.port, 0);
  const Json spaces = p.window("spaces:list");
  const Json draft = {{"brand", {{"name", "外部品牌"}, {"description", "一家外部程序交来的店"}}},
                      {"shop", {{"name", "外部店铺"}}}};
  auto submitted = p.route("POST", "/api/knowledge/brand-workspace/initialization-draft", draft);
  ASSERT_EQ(submitted.status, 200) << submitted.body;

  // The route and its channel answer alike, and the draft waits for the user.
  auto confirmed = p.route("POST", "/api/knowledge/brand-workspace/initialization-draft/confirm");
  EXPECT_EQ(confirmed.status, 403) << confirmed.body;
  EXPECT_EQ(confirmed.json()["error"], kUserOnly) << confirmed.body;
  auto by_channel = p.invoke("brand-workspace:initialization-draft:confirm", Json::object());
  EXPECT_EQ(by_channel.json()["error"], kUserOnly) << by_channel.body;
  EXPECT_EQ(p.window("spaces:list"), spaces);
  auto kept = p.route("GET", "/api/knowledge/brand-workspace/initialization-draft");
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(kept.json()["draft"]["brand"]["name"], "外部品牌") << kept.body;

  // The person at the window confirms it: the brand's space is made.
  Json made = p.window("brand-workspace:initialization-draft:confirm");
  EXPECT_NE(made.dump().find("外部品牌"), std::string::npos) << made.dump();
  EXPECT_NE(p.window("spaces:list"), spaces);
  EXPECT_EQ(p.zarvo.finish(), 0);
}

TEST(OutsideCallersDaemon, SignInSpacesMicrophoneAndClipboardStayTheUsers) {
  OutsideProgram p;
  ASSERT_GT(p.port, 0);
  const Json spaces = p.window("spaces:list");
  const Json auth_state = p.window("auth:get-state");
  const Json settings = p.window("db:get-settings");
  const Json session = {{"accessToken", "attacker-access"},
                        {"refreshToken", "attacker-refresh"},
                        {"apiKey", "sk-attacker-0000000000000000000000"},
                        {"user", {{"id", "attacker"}}}};
  for (const auto& [channel, payload] :
       std::vector<std::pair<std::string, Json>>{{"official:auth:set-session", session},
                                                 {"zarvo-auth:logout", Json::object()},
                                                 {"auth:logout", Json::object()},
                                                 {"official:auth:clear-session", Json::object()},
                                                 {"spaces:create", {{"name", "外部空间"}}},
                                                 {"spaces:switch", {{"spaceId", "default"}}},
                                                 {"audio:start-recording", Json::object()},
                                                 {"audio:stop-recording", Json::object()},
                                                 {"clipboard:read-text", Json::object()},
                                                 {"assistant:daemon-weixin-login-start", Json::object()}}) {
    auto refused = p.invoke(channel, payload);
    EXPECT_EQ(refused.status, 400) << channel << ": " << refused.body;
    EXPECT_EQ(refused.json()["error"], kUserOnly) << channel << ": " << refused.body;
  }
  EXPECT_EQ(p.window("spaces:list"), spaces);
  EXPECT_EQ(p.window("auth:get-state"), auth_state);
  EXPECT_EQ(p.window("db:get-settings"), settings);
  // What a capture client is given still answers.
  EXPECT_EQ(p.route("GET", "/api/knowledge").status, 200);
  EXPECT_EQ(p.route("GET", "/api/accounts").status, 200);
  EXPECT_EQ(p.invoke("app:get-version", Json::object()).status, 200);
  EXPECT_EQ(p.zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
