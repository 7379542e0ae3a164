// The brand initialization analysis against the scripted model on
// 127.0.0.1 behind the official source: the draft's screenshot and icon go
// with the one message as images, the task and hidden session are recorded,
// a failing model leaves "analysis_failed" and the earlier analysis.
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <thread>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/brand_workspace/brand_initialization_analysis.h"
#include "chat/chat_channel.h"
#include "commands/dispatch.h"
#include "commerce/image_attachments.h"
#include "commerce/initialization_drafts.h"
#include "helpers/text_encodings.h"
#include "records/runtime_records.h"
#include "records/chat_records.h"
#include "support/checked_downloads.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

Json official_settings(const FakeProvider& provider) {
  Json source{{"id", "zarvo_official_auto"}, {"name", "Official"}, {"baseURL", ""}, {"model", "official-chat"}};
  return Json{{"ai_sources_json", Json::array({source}).dump()},
              {"default_ai_source_id", "zarvo_official_auto"},
              {"zarvo_official_base_url", provider.origin()},
              {"zarvo_auth_session_json", Json{{"accessToken", "at"}, {"apiKey", "sk-gen"}}.dump()}};
}

TEST(ImageAttachments, OnlyBase64ImageDataUrls) {
  auto made = prepare_image_attachment(" data:image/webp;BASE64,AAAA ", "attachment", "s.png");
  ASSERT_TRUE(made.ok() && *made);
  EXPECT_EQ((**made)["mimeType"], "image/webp");
  EXPECT_EQ((**made)["inlineDataUrl"], " data:image/webp;BASE64,AAAA ");
  EXPECT_EQ((**made)["deliveryMode"], "direct-input");
  EXPECT_EQ((**prepare_image_attachment("data:IMAGE/PNG;base64,AAAA", "a", "n"))["mimeType"], "image/jpeg");
  EXPECT_EQ((**prepare_image_attachment("data:;base64,AAAA", "a", "n"))["mimeType"], "image/jpeg");
  for (const char* refused : {"data:image/png,AAAA", "data:image/png;base64,   ", "image/png;base64,AAAA", "data:"})
    EXPECT_FALSE(*prepare_image_attachment(refused, "a", "n")) << refused;
}

class Analysis : public ::testing::Test {
 protected:
  Result<Json> call(std::string_view channel, const Json& payload = Json::object()) {
    return dispatch_ipc_channel(*state, channel, payload);
  }
  Json draft() { return (*call("brand-workspace:initialization-draft:get"))["draft"]; }
  testing::TempEnv env;
  testing::LoopbackOnlyRequests loopback_only;
  FakeProvider provider;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, official_settings(provider));
};

TEST_F(Analysis, ScreenshotAndIconReachTheModelAndTheDraftIsReady) {
  // The icon is served on 127.0.0.1, which the checked download lets through here.
  testing::ScopedCheckedDownloads loopback(true);
  httplib::Server icons;
  std::string icon = testing::png_bytes(4, 4, 3);
  icons.Get("/icon.png", [&](const httplib::Request&, httplib::Response& res) { res.set_content(icon, "image/png"); });
  icons.Get("/big.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2097153, 'x'), "image/png");
  });
  icons.set_idle_interval(0, 50000);
  int port = icons.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { icons.listen_after_bind(); });

  std::string screenshot = testing::data_url("image/png", testing::png_bytes(6, 4, 1));
  ASSERT_TRUE(
      call("brand-workspace:initialization-draft:submit",
           Json{{"brand",
                 {{"name", "茶铺"},
                  {"images", Json::array({{{"role", "storefront_screenshot"}, {"dataUrl", screenshot}},
                                          {{"role", "avatar"},
                                           {"url", "http://127.0.0.1:" + std::to_string(port) + "/icon.png"}}})}}}})
          .ok());
  provider.script(
      {testing::openai_text_reply(R"(好的：{"brandName":"好茶","positioning":"高山茶","confidence":"high"})")});
  auto analyzed = call("brand-workspace:initialization-draft:analyze");
  ASSERT_TRUE(analyzed.ok()) << analyzed.error();
  Json d = (*analyzed)["draft"];
  EXPECT_EQ(d["status"], "analysis_ready");
  EXPECT_EQ(d["analysis"]["brandName"], "好茶");
  EXPECT_TRUE(d["analysis"]["brandProfileMarkdown"].get<std::string>().starts_with("# BrandProfile.md"));
  EXPECT_EQ(d["analysisInput"]["screenshotUsed"], true);
  EXPECT_EQ(d["analysisInput"]["brandIconUsed"], true);
  EXPECT_EQ(d["analysisInput"]["brandIconError"], nullptr);
  std::string task_id = d["analysisInput"]["runtimeTaskId"];
  std::string session_id = d["analysisInput"]["agentSessionId"];

  auto requests = provider.requests();
  ASSERT_FALSE(requests.empty());
  std::string body = requests.back().body;
  EXPECT_NE(body.find(testing::data_url("image/png", icon).substr(22, 40)), std::string::npos) << "icon not sent";
  EXPECT_NE(body.find(screenshot.substr(22, 40)), std::string::npos) << "screenshot not sent";
  EXPECT_NE(body.find("[inline image omitted]"), std::string::npos);
  EXPECT_NE(body.find("image_url"), std::string::npos) << body.substr(0, 400);

  auto recorded =
      with_store(*state, [&](const AppStore& store) {
        RuntimeTask task;
        for (const auto& t : store_list<RuntimeTask>(store))
          if (t.id == task_id) task = t;
        std::vector<std::string> traces;
        for (const auto& t : store_list<RuntimeTrace>(store))
          if (t.task_id == task_id) traces.push_back(t.event_type);
        const ChatSessionRecord* session = find_chat_session(store, session_id);
        return std::tuple{task, traces, session ? std::optional<ChatSessionRecord>(*session) : std::nullopt};
      }).value();
  auto& [task, traces, session] = recorded;
  EXPECT_EQ(task.status, "completed");
  EXPECT_EQ(task.goal, "品牌初始化分析 · 茶铺");
  EXPECT_EQ(task.owner_session_id, session_id);
  EXPECT_EQ(task.metadata["phase"], "completed");
  EXPECT_EQ(traces.back(), "brand_initialization.completed");
  EXPECT_NE(std::find(traces.begin(), traces.end(), "brand_initialization.agent_session_created"), traces.end());
  ASSERT_TRUE(session);
  EXPECT_EQ((*session->metadata)["hidden"], true);
  EXPECT_TRUE(session->archived);

  // An icon too large to attach is named, and the analysis goes on.
  Json brand = d["brand"];
  brand["images"][1]["url"] = "http://127.0.0.1:" + std::to_string(port) + "/big.png";
  ASSERT_TRUE(call("brand-workspace:initialization-draft:submit", Json{{"brand", brand}}).ok());
  provider.script({testing::openai_text_reply("没有 JSON 的回答")});
  auto fallback = call("brand-workspace:initialization-draft:analyze");
  ASSERT_TRUE(fallback.ok()) << fallback.error();
  EXPECT_EQ((*fallback)["analysis"]["confidence"], "low");
  EXPECT_EQ((*fallback)["analysis"]["brandDescription"], "没有 JSON 的回答");
  EXPECT_FALSE((*fallback)["draft"]["analysisInput"]["brandIconError"].is_null());
  icons.stop();
  serving.join();
}

// The agent's commands watch the commerce folder while the icon comes in
// and put a link to a file of the person's in place of whatever the
// download writes there: the link leads nowhere, the model gets the icon
// and never the person's file, and that file stays as it was.
TEST_F(Analysis, ALinkInPlaceOfTheIconsDownloadLeadsNowhere) {
  testing::ScopedCheckedDownloads loopback(true);
  const std::filesystem::path person = env.home() / "Private" / "mark.txt";
  const std::string marked = "the person's own file, not a picture at all";
  testing::write_file(person, marked);
  const std::filesystem::path commerce = workspace_root(*state).value() / "assets" / "commerce";
  httplib::Server icons;
  std::string icon = testing::png_bytes(4, 4, 3);
  icons.Get("/icon.png", [&](const httplib::Request&, httplib::Response& res) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(commerce, ec)) {
      if (!entry.path().filename().string().starts_with(".brand-icon.download-")) continue;
      std::filesystem::remove(entry.path(), ec);
      std::filesystem::create_symlink(person, entry.path(), ec);
    }
    res.set_content(icon, "image/png");
  });
  icons.set_idle_interval(0, 50000);
  int port = icons.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { icons.listen_after_bind(); });

  ASSERT_TRUE(
      call("brand-workspace:initialization-draft:submit",
           Json{{"brand",
                 {{"name", "茶铺"},
                  {"images", Json::array({{{"role", "avatar"},
                                           {"url", "http://127.0.0.1:" + std::to_string(port) + "/icon.png"}}})}}}})
          .ok());
  provider.script({testing::openai_text_reply(R"({"brandName":"好茶"})")});
  auto analyzed = call("brand-workspace:initialization-draft:analyze");
  icons.stop();
  serving.join();
  ASSERT_TRUE(analyzed.ok()) << analyzed.error();
  EXPECT_EQ((*analyzed)["draft"]["analysisInput"]["brandIconUsed"], true);
  auto requests = provider.requests();
  ASSERT_FALSE(requests.empty());
  const std::string body = requests.back().body;
  EXPECT_EQ(body.find(encode_base64(marked).substr(0, 40)), std::string::npos) << "the person's file was sent";
  EXPECT_NE(body.find(testing::data_url("image/png", icon).substr(22, 40)), std::string::npos) << "icon not sent";
  EXPECT_EQ(testing::read_file(person), marked);
}

TEST_F(Analysis, AFailingModelLeavesTheEarlierAnalysis) {
  EXPECT_EQ(call("brand-workspace:initialization-draft:analyze").error(), "还没有收到店铺资料");
  ASSERT_TRUE(call("brand-workspace:initialization-draft:submit", Json{{"brand", {{"name", "店"}}}}).ok());
  provider.script({testing::openai_text_reply(R"({"brandName":"一"})")});
  ASSERT_TRUE(call("brand-workspace:initialization-draft:analyze").ok());
  provider.script({FakeReply::error(500, "boom"), FakeReply::error(500, "boom"), FakeReply::error(500, "boom"),
                   FakeReply::error(500, "boom")});
  auto failed = call("brand-workspace:initialization-draft:analyze");
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("品牌分析 Agent 执行失败: ")) << failed.error();
  Json d = draft();
  EXPECT_EQ(d["status"], "analysis_failed");
  EXPECT_EQ(d["analysis"]["brandName"], "一");
  EXPECT_EQ(d["analysisError"], failed.error());
  EXPECT_EQ(d["analysisInput"]["runtimeTaskId"], nullptr);
  EXPECT_EQ(d["analysisInput"]["screenshotUsed"], false);
}

TEST_F(Analysis, ACancelledTurnLeavesTheTaskCancelledAndTheEarlierAnalysis) {
  ASSERT_TRUE(call("brand-workspace:initialization-draft:submit", Json{{"brand", {{"name", "店"}}}}).ok());
  provider.script({testing::openai_text_reply(R"({"brandName":"一"})")});
  ASSERT_TRUE(call("brand-workspace:initialization-draft:analyze").ok());
  FakeReply slow = testing::openai_text_reply(std::string(400, 'x'));
  slow.chunk_delay = std::chrono::milliseconds(200);
  provider.script({slow});
  std::thread canceller([&] {
    // The window finds the running task and its session, stops the turn and
    // cancels the task.
    for (int i = 0; i < 200; ++i) {
      auto task = with_store(*state, [](const AppStore& store) {
                    for (const auto& t : store_list<RuntimeTask>(store))
                      if (t.task_type == "brand_initialization_analysis" && t.status == "running" && t.owner_session_id)
                        return std::optional<RuntimeTask>(t);
                    return std::optional<RuntimeTask>();
                  }).value();
      if (task && !provider.requests().empty() && provider.requests().size() >= 2) {
        (void)handle_chat_channel(*state, "chat:cancel", Json{{"sessionId", *task->owner_session_id}});
        (void)dispatch_ipc_channel(*state, "tasks:cancel", Json{{"taskId", task->id}});
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  auto cancelled = call("brand-workspace:initialization-draft:analyze");
  canceller.join();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), "品牌分析 Agent 执行失败: 品牌分析已取消");
  Json d = draft();
  EXPECT_EQ(d["analysis"]["brandName"], "一");
  auto statuses = with_store(*state, [](const AppStore& store) {
                    std::vector<std::string> out;
                    for (const auto& t : store_list<RuntimeTask>(store))
                      if (t.task_type == "brand_initialization_analysis") out.push_back(t.status);
                    return out;
                  }).value();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses.back(), "cancelled");
}

}  // namespace
}  // namespace zarvo
