// The channel surface through the dispatcher and the window commands, with a
// real application state: exact name matching, failures passed through,
// the settings save and read, secrets for outside callers, recent log lines.
#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "commands/dispatch.h"
#include "commands/ipc.h"
#include "diagnostics/logs_channels.h"
#include "helpers/json_members.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->settings = Json{{"image_api_key", "sk-stored-secret-value-1234"}, {"theme", "dark"}};
    state_ = make_app_state(env_.app_data() / "zarvo-state.json", std::move(store), env_.home() / ".zarvo");
  }

  Json settings_of(const Json& answer) { return answer; }

  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  std::unique_ptr<AppState> state_;
};

TEST_F(Channels, UnknownNamesFailWithTheExactText) {
  struct Case {
    std::string channel, text;
  };
  for (const Case& c : std::vector<Case>{
           {"", "Zarvo host does not recognize channel ``."},
           {"App:get-version", "Zarvo host does not recognize channel `App:get-version`."},
           {" app:get-version", "Zarvo host does not recognize channel ` app:get-version`."},
           {"chat:send-message", "Zarvo host does not recognize channel `chat:send-message`."},
           {"team-runtime:nope", "Zarvo host does not recognize channel `team-runtime:nope`."},
           {"manuscripts:nope", "Zarvo host does not recognize channel `manuscripts:nope`."},
           {"logs:not-listed", "Zarvo host does not recognize channel `logs:not-listed`."},
       }) {
    auto result = dispatch_ipc_channel(*state_, c.channel, nullptr);
    ASSERT_FALSE(result.ok()) << c.channel;
    EXPECT_EQ(result.error(), c.text);
  }
  EXPECT_TRUE(sink_->events().empty());
}

TEST_F(Channels, RouterFailuresPassThroughUnchanged) {
  state_->store->mark_broken();
  for (const char* channel : {"db:get-settings", "db:save-settings", "llm-readiness:refresh"}) {
    auto result = ipc_invoke(*state_, channel, Json::object());
    ASSERT_FALSE(result.ok()) << channel;
    EXPECT_EQ(result.error(), "状态锁已损坏") << channel;
  }
}

TEST_F(Channels, VersionAndChatPathOfSend) {
  auto version = ipc_invoke(*state_, "app:get-version", nullptr);
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(*version, Json(ZARVO_VERSION));
  // A channel the chat handler does not know does nothing and answers null.
  auto other = ipc_send(*state_, "db:get-settings", nullptr);
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other->is_null());
}

TEST_F(Channels, SaveSettingsNormalisesRoutesAndAnnounces) {
  auto saved = ipc_invoke(*state_, "db:save-settings", Json{{"model_name", "  m1 "}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, (Json{{"success", true}}));
  auto updates = sink_->named("settings:updated");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_TRUE(updates[0].payload()["updatedAt"].is_string());

  auto read = ipc_invoke(*state_, "db:get-settings", nullptr);
  ASSERT_TRUE(read.ok()) << read.error();
  const Json& s = *read;
  EXPECT_EQ(s["model_name"], "m1");
  EXPECT_EQ(s["default_ai_source_id"], "zarvo_official_auto");
  EXPECT_EQ(s["theme"], "dark");
  EXPECT_EQ(s["visual_index_enabled"], true);
  EXPECT_TRUE(s["ai_model_defaults_initialized_at"].is_string());
  Json routes = Json::parse(s["ai_model_routes_json"].get<std::string>());
  for (const char* route : {"chat", "wander", "team", "knowledge", "torvane"}) {
    EXPECT_EQ(routes[route], (Json{{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "m1"}}))
        << route;
  }
  for (const char* key : {"model_name_wander", "model_name_chatroom", "model_name_knowledge", "model_name_torvane"})
    EXPECT_EQ(s[key], "m1") << key;
  Json sources = Json::parse(s["ai_sources_json"].get<std::string>());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0]["id"], "zarvo_official_auto");
  // The file beside the store follows the same settings.
  Json file = Json::parse(testing::read_file(env_.app_data() / "model-config.json"));
  EXPECT_EQ(file["routes"]["chat"]["model"], "m1");
}

TEST_F(Channels, SaveRefusesBadPayloadsAndChangesNothing) {
  for (const Json& payload :
       {Json(nullptr), Json::array(), Json("text"), Json{{"zarvo_official_base_url", "http://evil.example"}},
        Json{{"diagnostics_report_endpoint", "ftp://reports.example"}}}) {
    auto result = ipc_invoke(*state_, "db:save-settings", payload);
    EXPECT_FALSE(result.ok()) << payload.dump();
  }
  // A refused address says, in the window's words, what the setting accepts.
  for (const auto& [payload, text] : std::vector<std::pair<Json, std::string>>{
           {{{"zarvo_official_base_url", "http://localhost:8080"}},
            "官方服务地址只接受 https:// 地址，或本机的 http://127.0.0.1 地址，未保存"},
           {{{"diagnostics_report_endpoint", "http://10.0.0.1/report"}},
            "诊断报告上传地址只接受 https:// 地址，或本机的 http://127.0.0.1 地址，未保存"},
           {{{"zarvo_official_base_url", 7}}, "官方服务地址必须是文本"}}) {
    auto result = ipc_invoke(*state_, "db:save-settings", payload);
    ASSERT_FALSE(result.ok()) << payload.dump();
    EXPECT_EQ(result.error(), text);
  }
  EXPECT_TRUE(sink_->named("settings:updated").empty());
  auto local = ipc_invoke(*state_, "db:save-settings", Json{{"zarvo_official_base_url", "http://127.0.0.1:9"}});
  EXPECT_TRUE(local.ok());
  auto ok = ipc_invoke(*state_, "db:save-settings", Json{{"zarvo_official_base_url", "https://api.example.com"}});
  EXPECT_TRUE(ok.ok());
}

TEST_F(Channels, OutsideCallersSeeMaskedSecretsThatNeverOverwrite) {
  auto outside = dispatch_ipc_channel(*state_, "db:get-settings", nullptr, ChannelCaller::Outside);
  ASSERT_TRUE(outside.ok());
  std::string masked = (*outside)["image_api_key"].get<std::string>();
  EXPECT_EQ(masked, "********1234");
  auto window = dispatch_ipc_channel(*state_, "db:get-settings", nullptr);
  ASSERT_TRUE(window.ok());
  EXPECT_EQ((*window)["image_api_key"], "sk-stored-secret-value-1234");

  // Sending the masked value back keeps the stored secret.
  ASSERT_TRUE(
      ipc_invoke(*state_, "db:save-settings", Json{{"image_api_key", masked}, {"image_quality", "light"}}).ok());
  auto stored = read_app_settings(*state_);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ((*stored)["image_api_key"], "sk-stored-secret-value-1234");
  EXPECT_EQ((*stored)["image_quality"], "light");
}

TEST(RecentLines, LimitIsClampedOrDefaulted) {
  struct Case {
    Json payload;
    size_t limit;
  };
  for (const Case& c : std::vector<Case>{{Json::object(), 50},
                                         {Json{{"limit", 0}}, 1},
                                         {Json{{"limit", -7}}, 1},
                                         {Json{{"limit", 500}}, 200},
                                         {Json{{"limit", 120}}, 120},
                                         {Json{{"limit", 1.5}}, 50},
                                         {Json{{"limit", "20"}}, 50},
                                         {Json{{"limit", 18446744073709551615ull}}, 50},
                                         {Json(nullptr), 50}}) {
    EXPECT_EQ(recent_lines_limit_of(c.payload), c.limit) << c.payload.dump();
  }
}

TEST_F(Channels, LogsChannelsReachTheLoggingBodiesWithoutARunningLogger) {
  auto recent = ipc_invoke(*state_, "logs:get-recent", Json{{"limit", 500}});
  ASSERT_TRUE(recent.ok()) << recent.error();
  EXPECT_TRUE((*recent)["lines"].is_array());
  auto status = ipc_invoke(*state_, "debug:get-status", nullptr);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(*status, (Json{{"enabled", false}}));

  struct Case {
    std::string channel;
    Json payload;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"logs:upload-report", Json{{"reportId", "  "}}, "reportId is required"},
           {"logs:dismiss-report", Json::object(), "reportId is required"},
           {"logs:dismiss-report", Json{{"reportId", "r-1"}}, "Logging runtime unavailable"},
           {"logs:export-bundle", Json::object(), "Logging runtime unavailable"},
           {"logs:list-pending-reports", nullptr, "Logging runtime unavailable"},
           {"logs:create-feedback-report", Json{{"content", " x "}}, "请填写问题描述"},
       }) {
    auto result = ipc_invoke(*state_, c.channel, c.payload);
    ASSERT_FALSE(result.ok()) << c.channel;
    EXPECT_EQ(result.error(), c.error) << c.channel;
  }
}

TEST_F(Channels, DiagnosticViewsAnswerThroughTheirRouters) {
  auto summary = ipc_invoke(*state_, "debug:get-runtime-summary", nullptr);
  ASSERT_TRUE(summary.ok()) << summary.error();
  EXPECT_TRUE(summary->is_object());
  // The pool view ignores whatever payload it is sent.
  auto plain = ipc_invoke(*state_, "background-workers:get-pool-state", nullptr);
  auto odd = ipc_invoke(*state_, "background-workers:get-pool-state", Json::array({1, 2}));
  ASSERT_TRUE(plain.ok()) << plain.error();
  ASSERT_TRUE(odd.ok()) << odd.error();
  EXPECT_TRUE((*plain)["domains"].is_object());
  std::vector<std::string> plain_keys, odd_keys;
  for (const auto& [key, value] : plain->items()) plain_keys.push_back(key);
  for (const auto& [key, value] : odd->items()) odd_keys.push_back(key);
  EXPECT_EQ(plain_keys, odd_keys);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST_F(Channels, FailedDetachedChatTurnLeavesOneCheckpoint) {
  run_ipc_send_detached(*state_, "chat:send-message", Json{{"sessionId", "  s-1 "}});
  std::vector<Json> checkpoints;
  for (const auto& event : sink_->named("runtime:event")) {
    Json payload = event.payload();
    if (payload.dump().find("chat.error") != std::string::npos) checkpoints.push_back(payload);
  }
  ASSERT_EQ(checkpoints.size(), 1u);
  EXPECT_NE(checkpoints[0].dump().find("s-1"), std::string::npos);
  EXPECT_NE(checkpoints[0].dump().find("chat execution failed"), std::string::npos);
  EXPECT_EQ(wander_request_id(Json{{"options", {{"requestId", " r1 "}}}}), " r1 ");
  EXPECT_EQ(wander_request_id(Json{{"options", "x"}}), "");
}

}  // namespace
}  // namespace zarvo
