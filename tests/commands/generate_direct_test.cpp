// "image-gen:generate" and "video-gen:generate" on the direct road against a
// scripted provider on 127.0.0.1: the files, the assets and the one work item
// in the store, the catalog, and the refusals before any request.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "core/cancel_scope.h"
#include "helpers/text_encodings.h"
#include "media/media_test_support.h"
#include "records/media_asset_records.h"
#include "records/work_item_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::ImageServer;

class GenerateDirect : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                   {"image_endpoint", server.base() + "/v1"},
                                                   {"image_model", "gpt-image-1"},
                                                   {"image_api_key", "sk-image"},
                                                   {"video_endpoint", server.base() + "/v1"},
                                                   {"video_model", "vid-1"},
                                                   {"video_api_key", "sk-video"}});
  }
  size_t work_items() {
    return with_store(*state, [](const AppStore& s) { return store_list<WorkItemRecord>(s).size(); }).value_or(0);
  }
  size_t media_assets() {
    return with_store(*state, [](const AppStore& s) { return store_list<MediaAssetRecord>(s).size(); }).value_or(0);
  }
  ImageServer server;
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(GenerateDirect, ImagesAreMadeStoredAndCatalogued) {
  const std::string pictures[] = {testing::png_bytes(4, 4, 0), testing::png_bytes(4, 4, 1)};
  for (const std::string& picture : pictures)
    server.script({"/v1/images/generations", 200, R"({"data":[{"b64_json":")" + encode_base64(picture) + R"("}]})"});
  auto reply = dispatch_ipc_channel(
      *state, "image-gen:generate",
      Json{{"runtimeBypass", true}, {"prompt", "两只猫"}, {"count", 2}, {"title", "猫"}, {"projectId", "p1"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["kind"], "generated-images");
  ASSERT_EQ((*reply)["assets"].size(), 2u);
  EXPECT_EQ((*reply)["assets"][1]["title"], "猫 2");
  EXPECT_NE((*reply)["assets"][0]["id"], (*reply)["assets"][1]["id"]);
  fs::path file = (*reply)["assets"][0]["absolutePath"].get<std::string>();
  EXPECT_EQ(read_file_text(file).value_or(""), pictures[0]);
  EXPECT_EQ(server.seen().size(), 2u);
  EXPECT_EQ(media_assets(), 2u);
  EXPECT_EQ(work_items(), 1u);
  EXPECT_TRUE(fs::exists(*workspace_media_dir(*state) / "catalog.json"));
}

TEST_F(GenerateDirect, AVideoIsSubmittedPolledAndDownloaded) {
  server.script({"/v1/videos/generations/async", 200, R"({"task_id":"t1"})"});
  server.script({"/v1/tasks/t1", 200, R"({"status":"succeeded","video_url":")" + server.base() + R"(/files/v.mp4"})"});
  server.script({"/files/v.mp4", 200, "MP4BYTES", "video/mp4"});
  auto reply =
      dispatch_ipc_channel(*state, "video-gen:generate",
                           Json{{"runtimeBypass", true}, {"prompt", "a forty character prompt about a sunrise"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["kind"], "generated-videos");
  ASSERT_EQ((*reply)["assets"].size(), 1u);
  EXPECT_EQ((*reply)["assets"][0]["title"], "a forty character prompt");
  EXPECT_EQ(read_file_text((*reply)["assets"][0]["absolutePath"].get<std::string>()).value_or(""), "MP4BYTES");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].headers["Authorization"], "Bearer sk-video");
  EXPECT_EQ(seen[0].json()["model"], "vid-1");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[2].headers.count("Authorization"), 0u);
  EXPECT_EQ(work_items(), 1u);
}

TEST_F(GenerateDirect, AStoppedTurnEndsTheWaitAndWritesNothing) {
  server.script({"/v1/videos/generations/async", 200, R"({"task_id":"t9"})"});
  for (int i = 0; i < 20; ++i) server.script({"/v1/tasks/t9", 200, R"({"status":"running"})"});
  std::atomic<bool> stop{false};
  Result<Json> reply = Error{""};
  std::thread call([&] {
    CancelScope scope(&stop);
    reply = dispatch_ipc_channel(*state, "video-gen:generate", Json{{"runtimeBypass", true}, {"prompt", "p"}});
  });
  // Stopped once it waits between its polls: a wait the stop did not end
  // would poll on past the statuses scripted and fail otherwise.
  auto polled = [&] {
    for (const auto& seen : server.seen())
      if (seen.path.starts_with("/v1/tasks/t9")) return true;
    return false;
  };
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang guard
  while (!polled() && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool waited_between_polls = polled();
  stop = true;
  call.join();
  ASSERT_TRUE(waited_between_polls);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error_kind(), ErrorKind::Cancelled) << reply.error();
  EXPECT_EQ(media_assets(), 0u);
  EXPECT_EQ(work_items(), 0u);
}

TEST_F(GenerateDirect, FailuresWriteNothing) {
  server.script({"/v1/videos/generations/async", 200, R"({"status":"queued"})"});
  auto no_task = dispatch_ipc_channel(*state, "video-gen:generate", Json{{"runtimeBypass", true}, {"prompt", "p"}});
  ASSERT_FALSE(no_task.ok());
  EXPECT_EQ(no_task.error(), "video generation response did not include a task id");
  server.script({"/v1/images/generations", 500, R"({"error":{"message":"down"}})"});
  auto failed = dispatch_ipc_channel(*state, "image-gen:generate", Json{{"runtimeBypass", true}, {"prompt", "p"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("图片生成请求失败：Image generation failed: HTTP 500", 0), 0u) << failed.error();
  EXPECT_EQ(media_assets(), 0u);
  EXPECT_EQ(work_items(), 0u);
}

TEST(GenerateDirectNoProvider, RefusesBeforeAnyRequest) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl}});
  auto video = dispatch_ipc_channel(*state, "video-gen:generate", Json{{"runtimeBypass", true}, {"prompt", "p"}});
  ASSERT_FALSE(video.ok());
  EXPECT_EQ(video.error(), "video generation requires a configured video provider");
  auto image = dispatch_ipc_channel(*state, "image-gen:generate", Json{{"runtimeBypass", true}, {"prompt", "p"}});
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error(), "图片生成未执行：请先在设置中配置生图 Endpoint、API Key 和模型。");
  auto placeholder =
      dispatch_ipc_channel(*state, "image-gen:generate",
                           Json{{"runtimeBypass", true}, {"prompt", "p"}, {"allowPlaceholderFallback", true}});
  ASSERT_TRUE(placeholder.ok()) << placeholder.error();
  EXPECT_EQ((*placeholder)["assets"].size(), 1u);
  auto text_flag =
      dispatch_ipc_channel(*state, "image-gen:generate",
                           Json{{"runtimeBypass", "true"}, {"prompt", "p"}, {"allowPlaceholderFallback", "true"}});
  // Only a JSON true takes the direct road; the job road answers otherwise.
  if (text_flag.ok()) {
    EXPECT_NE((*text_flag).value("kind", ""), "generated-images");
  }
}

}  // namespace
}  // namespace zarvo
