// The credentials the store holds (a chat channel's secret and tokens, an MCP
// server's key, a WeChat official account's secret) are redacted by their
// values from the start, whatever their form: a page's log line and a
// feedback report quoting each before anything used it show none of them to
// a local program reading the recent lines or the pending reports; nor does
// a secret the person sets later, nor the log files a diagnostics bundle
// takes its excerpts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

TEST(StoreSecrets, TheStoresCredentialsAreRedactedByTheirValuesFromTheStart) {
  const std::vector<std::string> secrets = {"feishuAppSecret0a1b2c3d", "feishuVerifyToken9f8e7d",
                                            "relayAuthToken5c6d7e8f",  "weixinBotToken1029384756",
                                            "mcpEnvToken0abcdef1234",  "wechatOfficialSecret77aa88bb"};
  testing::FakeProvider provider;
  testing::DaemonProgram p(ZARVO_PROGRAM, [&](const testing::TempEnv& env) {
    testing::write_official_chat_store(env, provider, [&](AppStore& store) {
      testing::enable_daemon_on_any_port(store);
      store.assistant_state.feishu = {{"appId", "cli_test"},
                                      {"appSecret", secrets[0]},
                                      {"verificationToken", secrets[1]}};
      store.assistant_state.relay = {{"authToken", secrets[2]}};
      store.assistant_state.weixin = {{"token", secrets[3]}};
      McpServerRecord server;
      server.id = "srv";
      server.name = "srv";
      server.transport = "stdio";
      server.command = "/bin/true";
      server.env = std::map<std::string, std::string>{{"GITHUB_TOKEN", secrets[4]}};
      store.mcp_servers.push_back(server);
      WechatOfficialBindingRecord binding;
      binding.id = "binding-1";
      binding.name = "公众号";
      binding.app_id = "wx-test";
      binding.secret = secrets[5];
      store.wechat_official_bindings.push_back(binding);
    });
  });
  ASSERT_GT(p.port, 0);
  int id = 1;
  std::string quoted = "我的凭据：";
  for (const std::string& secret : secrets) {
    testing::reply_value(
        p.zarvo.invoke(id++, "logs:append-renderer", {{"level", "info"}, {"message", "页面记下了 " + secret}}));
    quoted += " " + secret;
  }
  Json report = testing::reply_value(
      p.zarvo.invoke(id++, "logs:create-feedback-report", {{"content", quoted}, {"contact", secrets[0]}}));
  ASSERT_EQ(report.value("success", false), true) << report.dump();

  struct Read {
    const char* channel;
    Json payload;
    const char* shown;  // what the answer still shows
  };
  for (const Read& read : {Read{"logs:get-recent", Json{{"limit", 200}}, "页面记下了"},
                           Read{"logs:list-pending-reports", nullptr, "我的凭据"}}) {
    const std::string channel = read.channel;
    const std::string answer = testing::daemon_invoke(p.port, p.token(), channel, read.payload).dump();
    EXPECT_NE(answer.find(read.shown), std::string::npos) << channel << ": " << answer.substr(0, 300);
    for (const std::string& secret : secrets)
      EXPECT_EQ(answer.find(secret), std::string::npos) << channel << " shows " << secret;
  }

  // A secret the person sets later is redacted from then on.
  const std::string later = "feishuNewSecret4455667788";
  testing::reply_value(
      p.zarvo.invoke(id++, "assistant:daemon-set-config", {{"feishu", {{"appId", "cli_test"}, {"appSecret", later}}}}));
  testing::reply_value(
      p.zarvo.invoke(id++, "logs:append-renderer", {{"level", "info"}, {"message", "页面又记下了 " + later}}));
  const std::string recent = testing::daemon_invoke(p.port, p.token(), "logs:get-recent", {{"limit", 200}}).dump();
  EXPECT_NE(recent.find("页面又记下了"), std::string::npos) << recent.substr(0, 300);
  EXPECT_EQ(recent.find(later), std::string::npos);
  EXPECT_EQ(p.zarvo.finish(), 0);

  // Nor do the log files a diagnostics bundle takes its excerpts from.
  std::vector<std::string> all = secrets;
  all.push_back(later);
  for (const char* channel : {"host", "renderer"}) {
    const std::string text =
        testing::read_file(p.env.app_data() / "logs" / "current" / (std::string(channel) + ".ndjson"));
    if (std::string(channel) == "renderer") {
      EXPECT_NE(text.find("页面记下了"), std::string::npos);
    }
    for (const std::string& secret : all) EXPECT_EQ(text.find(secret), std::string::npos) << channel << ": " << secret;
  }
}

}  // namespace
}  // namespace zarvo
