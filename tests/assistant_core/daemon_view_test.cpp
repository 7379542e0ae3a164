// The daemon's status view: URLs from host and port, endpoint paths, channel
// values of any type, masked credentials, and the path normalisation.
#include <gtest/gtest.h>

#include "assistant_core/assistant_state_access.h"
#include "assistant_core/daemon_status_view.h"

namespace zarvo {
namespace {

TEST(DaemonEndpointPath, Normalises) {
  struct Case {
    std::optional<std::string> value;
    std::string fallback, expected;
  } cases[] = {
      {"hooks/feishu/events/", "/x", "/hooks/feishu/events"},
      {"   ", "/hooks/channel/relay", "/hooks/channel/relay"},
      {std::nullopt, "/hooks/channel/relay", "/hooks/channel/relay"},
      {"/", "/x", "/"},
      {" /a// ", "/x", "/a"},
      {"\u3000/b\u3000", "/x", "/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_endpoint_path(c.value, c.fallback), c.expected) << c.expected;
}

TEST(DaemonStatusView, DefaultRecordGivesTheLocalUrls) {
  Json view = daemon_status_json(default_assistant_state());
  EXPECT_EQ(view.size(), 16u);
  EXPECT_EQ(view["feishu"]["webhookUrl"], "http://127.0.0.1:31937/hooks/feishu/events");
  EXPECT_EQ(view["knowledgeApi"],
            (Json{{"endpointPath", "/api/knowledge"}, {"webhookUrl", "http://127.0.0.1:31937/api/knowledge"}}));
  EXPECT_EQ(view["lastError"], "Assistant daemon is idle.");
  EXPECT_TRUE(view["blockedBy"].is_null());
}

TEST(DaemonStatusView, NoUrlsWithoutAHostOrAPositivePort) {
  for (auto [host, port] :
       std::vector<std::pair<std::string, int64_t>>{{"  ", 31937}, {"127.0.0.1", 0}, {"127.0.0.1", -1}}) {
    AssistantStateRecord record;
    record.host = host;
    record.port = port;
    record.relay["endpointPath"] = "custom/relay/";
    Json view = daemon_status_json(record);
    EXPECT_EQ(view["relay"]["webhookUrl"], "");
    EXPECT_EQ(view["relay"]["endpointPath"], "/custom/relay");
    EXPECT_EQ(view["knowledgeApi"]["webhookUrl"], "");
  }
  AssistantStateRecord spaced;
  spaced.host = " localhost ";
  Json view = daemon_status_json(spaced);
  EXPECT_EQ(view["host"], " localhost ");
  EXPECT_EQ(view["weixin"]["webhookUrl"], "http://localhost:31937/hooks/weixin/relay");
}

TEST(DaemonStatusView, ChannelValuesAsStoredButUrlsAndSecrets) {
  AssistantStateRecord record;
  record.relay = nullptr;
  record.weixin = Json::array({1, 2});
  record.feishu = Json{{"endpointPath", 5},
                       {"webhookUrl", "http://evil.example/"},
                       {"appSecret", "feishu-app-secret-0001"},
                       {"verificationToken", ""},
                       {"custom", "kept"}};
  record.knowledge_api = Json{{"endpointPath", "kb"}, {"extra", true}};
  Json view = daemon_status_json(record);
  EXPECT_TRUE(view["relay"].is_null());
  EXPECT_EQ(view["weixin"], Json::array({1, 2}));
  EXPECT_EQ(view["feishu"]["endpointPath"], "/hooks/feishu/events");
  EXPECT_EQ(view["feishu"]["webhookUrl"], "http://127.0.0.1:31937/hooks/feishu/events");
  EXPECT_EQ(view["feishu"]["appSecret"], "********0001");
  EXPECT_EQ(view["feishu"]["verificationToken"], "");
  EXPECT_EQ(view["feishu"]["custom"], "kept");
  EXPECT_EQ(view["knowledgeApi"], (Json{{"endpointPath", "/kb"}, {"webhookUrl", "http://127.0.0.1:31937/kb"}}));
  EXPECT_EQ(json_compact_text(view).find("feishu-app-secret"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
