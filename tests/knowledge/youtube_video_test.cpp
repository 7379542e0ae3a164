// YouTube videos as knowledge: the import into its folder, the folder
// loader, the background processing, retry, deletion and the save-note
// entry point, on real folders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/youtube_note_ingest.h"
#include "knowledge/youtube_video_folder_ops.h"
#include "knowledge/youtube_video_maintenance.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "helpers/folder_files.h"
#include "knowledge/youtube_summaries.h"
#include "workspace/knowledge_folder_readers.h"
#include "workspace/youtube_video_folders.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;


KnowledgeEntryIngestRequest video_request(std::string id, std::string title) {
  KnowledgeEntryIngestRequest request;
  request.kind = "youtube-video";
  request.source.external_id = std::move(id);
  request.source.source_url = "https://www.youtube.com/watch?v=x";
  request.content.title = std::move(title);
  return request;
}

class YoutubeVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    youtube = workspace_knowledge_dir(*state).value() / "youtube";
  }
  Result<Json> ingest(const KnowledgeEntryIngestRequest& request) {
    return ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, *state, request);
  }
  // The background task ends the folder "failed"; wait until the folder says
  // so and the task's own update has been announced, so that nothing of it
  // arrives after the test moves on. The bound only keeps a broken build from
  // hanging: a loaded machine may take far longer than the work needs.
  Json wait_for_status(const fs::path& folder, const std::string& status) {
    const auto announced = [&] {
      for (const auto& event : sink->named("knowledge:youtube-video-updated"))
        if (event.payload().value("status", "") == status) return true;
      return false;
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < give_up) {
      auto meta = read_json_file(folder / "meta.json");
      if (meta && meta->value("status", "") == status && announced()) return *meta;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read_json_file(folder / "meta.json").value_or(Json());
  }
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path youtube;
};

TEST_F(YoutubeVideoTest, ImportWritesTheFolderAndTheBackgroundTaskMarksItFailed) {
  auto request = video_request("abc123", "  Talk  ");
  request.source.source_link = "https://youtu.be/abc123";
  request.assets.thumbnail_url = "https://img/x.jpg";
  auto answer = ingest(request);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["entryId"], "youtube-abc123");
  EXPECT_EQ(answer.value()["duplicate"], false);
  EXPECT_EQ(answer.value()["requestedActions"]["transcribe"], true);
  const fs::path folder = youtube / "youtube-abc123";
  auto events = sink->named("knowledge:new-youtube-video");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload()["title"], "  Talk  ");
  EXPECT_EQ(events[0].payload()["status"], "processing");

  Json meta = wait_for_status(folder, "failed");
  EXPECT_EQ(meta.size(), 18u);
  EXPECT_EQ(meta["title"], "Talk");
  EXPECT_EQ(meta["videoUrl"], "https://youtu.be/abc123");
  EXPECT_EQ(meta["summary"], "Zarvo captured this video for later migration work.");
  EXPECT_EQ(meta["subtitleError"], "内置 yt-dlp 服务已移除。");
  EXPECT_EQ(meta["hasSubtitle"], false);
  auto updated = sink->named("knowledge:youtube-video-updated");
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].payload()["status"], "failed");

  // Again with a transcript: the same folder, completed, and a duplicate.
  request.content.transcript = "hello subtitles";
  auto again = ingest(request);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value()["duplicate"], true);
  EXPECT_EQ(again.value()["updated"], true);
  EXPECT_EQ(again.value()["requestedActions"]["transcribe"], false);
  EXPECT_EQ(testing::read_file(folder / "subtitle.txt"), "hello subtitles");
  auto stored = read_json_file(folder / "meta.json").value();
  EXPECT_EQ(stored["status"], "completed");
  EXPECT_EQ(stored["subtitleFile"], "subtitle.txt");

  request.options.allow_update = false;
  auto refused = ingest(request);
  EXPECT_EQ(refused.value()["updated"], false);
  EXPECT_EQ(refused.value()["entryId"], "youtube-abc123");

  EXPECT_EQ(ingest(video_request("ab:cd", "t")).value()["entryId"], "youtube-ab-cd");
  EXPECT_EQ(ingest(video_request(" ", "t")).error(), "youtube-video 缺少 source.externalId / videoId");
  EXPECT_EQ(ingest(video_request("z", "  ")).error(), "youtube-video 缺少 content.title");
}

TEST_F(YoutubeVideoTest, TheLoaderReadsFoldersLenientlyAndOnlyPlainSubtitleNames) {
  write_file(youtube / "empty" / "meta.json", "{}");
  write_file(youtube / "alias" / "meta.json",
             R"({"video_id": "v1", "videoUrl": null, "video_url": "u", "createdAt": "99", "hasSubtitle": false,
            "subtitleFile": "s.txt", "thumbnailUrl": "  https://t/x.jpg "})");
  write_file(youtube / "alias" / "s.txt", "words");
  write_file(youtube / "escape" / "meta.json", R"({"createdAt": "1700000000000", "subtitleFile": "../alias/s.txt"})");
  write_file(youtube / "escape" / "thumbnail.jpg", "jpg");
  write_file(youtube / "plain-file", "x");
  fs::create_directories(youtube / "no-meta");
  auto videos = load_youtube_video_records(youtube.parent_path());
  ASSERT_EQ(videos.size(), 3u);
  EXPECT_EQ(videos[0].id, "alias");  // "99" sorts above thirteen digits
  EXPECT_EQ(videos[0].video_id, "v1");
  EXPECT_EQ(videos[0].video_url, "");
  EXPECT_FALSE(videos[0].has_subtitle);
  EXPECT_EQ(videos[0].subtitle_content, "words");
  EXPECT_EQ(videos[0].thumbnail_url, "https://t/x.jpg");
  EXPECT_EQ(videos[1].id, "escape");
  EXPECT_FALSE(videos[1].subtitle_content);  // a name leaving the folder is not read
  EXPECT_EQ(videos[1].thumbnail_url.rfind("file://", 0), 0u);
  EXPECT_EQ(videos[2].id, "empty");
  EXPECT_EQ(videos[2].title, "YouTube 视频");
  EXPECT_EQ(videos[2].created_at, "0");
  EXPECT_TRUE(videos[2].folder_path);

  // The status writer keeps other keys and never makes a folder again.
  const HeldFolder held_videos = held_youtube_folder(*state).value();
  ASSERT_TRUE(write_youtube_meta_status(held_videos, "alias", "processing", false, std::nullopt, std::nullopt).ok());
  auto meta = read_json_file(youtube / "alias" / "meta.json").value();
  EXPECT_EQ(meta["video_id"], "v1");
  EXPECT_TRUE(meta["subtitleFile"].is_null());
  EXPECT_FALSE(write_youtube_meta_status(held_videos, "gone", "failed", false, std::nullopt, "x").ok());
  EXPECT_FALSE(fs::exists(youtube / "gone"));
  EXPECT_EQ(write_youtube_meta_status(held_videos, "../escape", "failed", false, std::nullopt, "x").error(),
            "路径超出允许的目录");

  // A link in place of a video's folder or of its meta.json is refused with
  // the reason; neither it nor what it leads to changes.
  write_file(env.home() / "own" / "meta.json", R"({"mine":true})");
  fs::create_directory_symlink(env.home() / "own", youtube / "linked");
  fs::remove(youtube / "empty" / "meta.json");
  fs::create_symlink(env.home() / "own" / "meta.json", youtube / "empty" / "meta.json");
  for (const char* at : {"linked", "empty"}) {
    auto refused = write_youtube_meta_status(held_videos, at, "failed", false, std::nullopt, "x");
    ASSERT_FALSE(refused.ok()) << at;
    EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();
  }
  EXPECT_EQ(testing::read_file(env.home() / "own" / "meta.json"), R"({"mine":true})");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(youtube / "linked")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(youtube / "empty" / "meta.json")));
}

TEST_F(YoutubeVideoTest, RetryAndBothDeletionBranches) {
  EXPECT_EQ(retry_youtube_subtitles(&kKnowledgeEventsToFrontEnd, *state, "").value()["error"], "视频记录不存在");
  auto request = video_request("r1", "Retry");
  request.content.transcript = "text";
  ASSERT_TRUE(ingest(request).ok());
  const fs::path folder = youtube / "youtube-r1";
  sink->clear();
  auto retried = retry_youtube_subtitles(&kKnowledgeEventsToFrontEnd, *state, "youtube-r1");
  ASSERT_TRUE(retried.ok()) << retried.error();
  EXPECT_EQ(retried.value(), (Json{{"success", true}, {"status", "processing"}}));
  EXPECT_FALSE(fs::exists(folder / "subtitle.txt"));
  EXPECT_EQ(wait_for_status(folder, "failed")["status"], "failed");

  auto deleted = delete_youtube_video(&kKnowledgeEventsToFrontEnd, *state, "youtube-r1");
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(deleted.value(), (Json{{"success", true}}));
  EXPECT_FALSE(fs::exists(folder));
  sink->clear();
  auto again = delete_youtube_video(&kKnowledgeEventsToFrontEnd, *state, "youtube-r1");
  EXPECT_EQ(again.value(), (Json{{"success", true}, {"legacyFallback", true}}));
  EXPECT_EQ(sink->names(), (std::vector<std::string>{"knowledge:file-index-updated", "knowledge:youtube-video-updated",
                                                     "knowledge:changed"}));
  // Without a folder the update still tells the video is deleted.
  EXPECT_EQ(sink->named("knowledge:youtube-video-updated").at(0).payload(),
            (Json{{"noteId", "youtube-r1"}, {"status", "deleted"}}));
}

TEST_F(YoutubeVideoTest, SavingANoteTwiceAnswersDuplicateAndMigratedTheSecondTime) {
  YoutubeSavePayload payload{"vid9", "https://www.youtube.com/watch?v=vid9", "Saved", std::nullopt, std::nullopt};
  auto first = save_youtube_note(*state, payload);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(),
            (Json{{"success", true}, {"duplicate", false}, {"migrated", false}, {"noteId", "youtube-vid9"}}));
  wait_for_status(youtube / "youtube-vid9", "failed");
  auto second = save_youtube_note(*state, payload);
  EXPECT_EQ(second.value(),
            (Json{{"success", true}, {"duplicate", true}, {"migrated", true}, {"noteId", "youtube-vid9"}}));
  wait_for_status(youtube / "youtube-vid9", "failed");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST_F(YoutubeVideoTest, SubtitlesReadAndSummariesWrittenAllOrNothing) {
  write_file(
      youtube / "a" / "meta.json",
      R"({"id": "v-a", "videoId": "yt-a", "title": "A", "hasSubtitle": true, "subtitleFile": "s.txt", "createdAt": "1"})");
  write_file(youtube / "a" / "s.txt", "hello words");
  write_file(youtube / "b" / "meta.json",
             R"({"id": "v-b", "videoId": "yt-b", "title": "B", "hasSubtitle": true, "subtitleFile": "s.txt",
                 "summary": "kept", "createdAt": "2"})");
  write_file(youtube / "b" / "s.txt", "more words");
  write_file(
      youtube / "c" / "meta.json",
      R"({"id": "v-c", "videoId": "yt-c", "title": "C", "hasSubtitle": true, "subtitleFile": "s.txt", "createdAt": "3"})");
  write_file(youtube / "c" / "s.txt", "   ");
  EXPECT_EQ(read_youtube_subtitle(*state, "yt-a").value(), "hello words");
  EXPECT_EQ(read_youtube_subtitle(*state, "v-a").value(), "hello words");
  EXPECT_EQ(read_youtube_subtitle(*state, "nope").value(), "");

  std::vector<std::string> prompts;
  auto failing =
      regenerate_youtube_summaries(*state, [&](const Json&, const std::string& prompt) -> Result<std::string> {
        prompts.push_back(prompt);
        return make_error("model down");
      });
  EXPECT_EQ(failing.error(), "model down");
  EXPECT_FALSE(read_json_file(youtube / "a" / "meta.json")->contains("summary"));

  prompts.clear();
  auto done = regenerate_youtube_summaries(*state, [&](const Json&, const std::string& prompt) -> Result<std::string> {
    prompts.push_back(prompt);
    return std::string(" 一段摘要 ");
  });
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done.value(), (Json{{"success", true}, {"updated", 1}}));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0],
            "请基于下面的视频字幕，输出一段中文摘要，控制在 120 字以内。\n\n标题：A\n\n字幕：\nhello words");
  EXPECT_EQ(read_json_file(youtube / "a" / "meta.json")->value("summary", ""), " 一段摘要 ");
  EXPECT_EQ(read_json_file(youtube / "b" / "meta.json")->value("summary", ""), "kept");
}

}  // namespace
}  // namespace zarvo
