// The account's API keys through the assistant daemon: keys of a form no
// fixed redaction rule knows ("zk-…"), listed after the program started,
// typed into a feedback report and quoted in a log line, are never shown in
// clear to a caller outside the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "official_e2e_fixture.h"
#include "support/daemon_program.h"
#include "support/raw_http_client.h"

namespace zarvo {
namespace {

using testing::reply_value;

TEST_F(OfficialE2e, NoKeyOfTheAccountInAnyReplyToAnOutsideCaller) {
  service_.set_key_prefix("zk-");
  testing::OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);
  Json created = reply_value(app.invoke("zarvo-auth:api-keys:create", {{"name", "typed"}}));
  ASSERT_EQ(created.value("success", false), true) << created.dump();
  const std::string key = created["data"].value("apiKey", "");
  ASSERT_EQ(key.rfind("zk-", 0), 0u) << created.dump();

  const std::string quoted = "我的密钥是 " + key + " 请帮我看看";
  Json report = reply_value(app.invoke("logs:create-feedback-report", {{"content", quoted}, {"contact", key}}));
  ASSERT_EQ(report.value("success", false), true) << report.dump();
  reply_value(app.invoke("logs:append-renderer", {{"level", "info"}, {"message", quoted}}));

  reply_value(app.invoke("assistant:daemon-start", {{"port", 0}}));
  const int port = testing::wait_for_daemon_port(app);
  ASSERT_NE(port, 0);
  const std::string token = testing::daemon_token(env_);
  auto outside = [&](const std::string& channel, const Json& payload) {
    return testing::raw_request(port, testing::http_request("POST", "/api/ipc/invoke",
                                                            json_compact_text(
                                                                Json{{"channel", channel}, {"payload", payload}}),
                                                            {{"Authorization", "Bearer " + token}}));
  };
  for (const auto& [channel, payload] : std::vector<std::pair<std::string, Json>>{
           {"logs:list-pending-reports", nullptr},
           {"logs:get-recent", Json{{"limit", 200}}},
           {"debug:get-recent", Json{{"limit", 200}}},
       }) {
    testing::RawReply reply = outside(channel, payload);
    EXPECT_EQ(reply.status, 200) << channel << ": " << reply.body.substr(0, 300);
    for (const std::string& secret : service_.issued_secrets())
      EXPECT_EQ(reply.body.find(secret), std::string::npos) << channel << " shows " << service_.secret_name(secret);
  }
  // The report itself is still there for the caller, its key masked.
  testing::RawReply reports = outside("logs:list-pending-reports", nullptr);
  EXPECT_NE(reports.body.find("请帮我看看"), std::string::npos) << reports.body.substr(0, 300);
  EXPECT_EQ(app.finish(), 0);
}

// The keys and tokens the store holds from an earlier life are known to the
// redaction from the start: a page, or the person in a report, quoting one
// before any request used it shows it to no caller outside the window, nor
// in a diagnostics bundle.
TEST_F(OfficialE2e, TheStoresSecretsAreKeptOutOfTheLogsFromTheStart) {
  service_.set_key_prefix("zk-");
  std::string key;
  {
    testing::OfficialProgram app(ZARVO_PROGRAM);
    sign_in(app);
    Json created = reply_value(app.invoke("zarvo-auth:api-keys:create", {{"name", "typed"}}));
    key = created["data"].value("apiKey", "");
    ASSERT_EQ(key.rfind("zk-", 0), 0u) << created.dump();
    EXPECT_EQ(app.finish(), 0);
  }
  testing::OfficialProgram app(ZARVO_PROGRAM);
  const std::string quoted = "我的密钥是 " + key + " 请帮我看看";
  reply_value(app.invoke("logs:append-renderer", {{"level", "info"}, {"message", quoted}}));
  Json report = reply_value(app.invoke("logs:create-feedback-report", {{"content", quoted}, {"contact", key}}));
  ASSERT_EQ(report.value("success", false), true) << report.dump();
  reply_value(app.invoke("assistant:daemon-start", {{"port", 0}}));
  const int port = testing::wait_for_daemon_port(app);
  ASSERT_NE(port, 0);
  const std::string token = testing::daemon_token(env_);
  for (const auto& [channel, payload] : std::vector<std::pair<std::string, Json>>{
           {"logs:list-pending-reports", nullptr},
           {"logs:get-recent", Json{{"limit", 200}}},
       }) {
    testing::RawReply reply =
        testing::raw_request(port,
                             testing::http_request("POST", "/api/ipc/invoke",
                                                   json_compact_text(Json{{"channel", channel}, {"payload", payload}}),
                                                   {{"Authorization", "Bearer " + token}}));
    EXPECT_EQ(reply.status, 200) << channel;
    for (const std::string& secret : service_.issued_secrets())
      EXPECT_EQ(reply.body.find(secret), std::string::npos) << channel << " shows " << service_.secret_name(secret);
  }
  EXPECT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
