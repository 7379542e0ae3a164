// The imported item rules: ids, videos and transcripts, and the listing and
// counts of an account's stored items.
#include "accounts/account_items.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(AccountItemIds, FirstNonBlankTextOfTheirKeys) {
  EXPECT_EQ(account_post_id(Json{{"platformPostId", " "}, {"noteId", " abc "}}), "abc");
  EXPECT_EQ(account_post_id(Json{{"id", 42}}), "");
  EXPECT_EQ(account_post_id(Json::array({"x"})), "");
  EXPECT_EQ(account_post_id(Json{{"url", "https://p/1"}}), "https://p/1");
  EXPECT_EQ(account_media_id(Json{{"mediaId", ""}, {"src", "cover.jpg"}}), "cover.jpg");
  EXPECT_EQ(account_media_id(Json{{"localPath", "/m/a.png"}}), "/m/a.png");
  EXPECT_EQ(account_comment_id(Json{{"commentId", 7}, {"platformCommentId", "c-7"}}), "c-7");
  EXPECT_EQ(account_comment_id(Json("text")), "");
}

TEST(AccountPostRules, VideosTranscriptsAndStates) {
  struct Case {
    Json post;
    std::optional<std::string> state;
  };
  const std::vector<Case> cases{
      {Json{{"videoUrl", "https://v/1"}, {"transcriptionStatus", "waiting"}}, "pending"},
      {Json{{"videoUrl", "https://v/1"}}, "pending"},
      {Json{{"videoUrl", "https://v/1"}, {"transcriptionStatus", "  Failed "}}, "failed"},
      {Json{{"videoUrl", "https://v/1"}, {"subtitle", "字幕"}, {"transcriptionStatus", "failed"}}, "ready"},
      {Json{{"media", Json::array({Json{{"kind", "Video"}}})}}, "pending"},
      {Json{{"media", Json::array({Json{{"src", "https://cdn/a.M3U8"}}})}}, "pending"},
      {Json{{"media", Json::array({Json{{"kind", "image"}, {"url", "https://cdn/video/cover.jpg"}}})}}, "pending"},
      {Json{{"media", Json::array({Json{{"kind", "image"}, {"url", "https://cdn/a.jpg"}}})}}, std::nullopt},
      {Json{{"videoUrl", "  "}, {"title", "text"}}, std::nullopt},
      {Json("not an object"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(post_transcription_state(c.post), c.state) << c.post.dump();
  EXPECT_TRUE(post_has_transcript(Json{{"transcriptText", "x"}}));
  EXPECT_FALSE(post_has_transcript(Json{{"transcript", " "}}));
}

TEST(AccountItemFiles, ListingAndCounts) {
  testing::TempEnv env;
  const fs::path account = env.root() / "account";
  fs::create_directories(account / "posts" / "x.json");
  fs::create_directories(account / "comments");
  fs::create_directories(account / "media");
  for (const char* name : {"note-a.json", "notes.JSON", ".json", "b.txt", "c..json"})
    std::ofstream(account / "posts" / name) << "{}";
  std::ofstream(account / "comments" / "note-a.comments.json") << R"({"comments": [1, 2, 3]})";
  std::ofstream(account / "comments" / "note-b.comments.json") << R"({"comments": {"a": 1}})";
  std::ofstream(account / "comments" / "note-c.comments.json") << "broken";
  std::ofstream(account / "media" / "media-a.json") << "{}";

  std::vector<std::string> names;
  for (const fs::path& path : list_json_files(account / "posts")) names.push_back(path.filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c..json", "note-a.json", "x.json"}));
  EXPECT_EQ(count_account_posts(account), 3);
  EXPECT_EQ(count_account_media(account), 1);
  EXPECT_EQ(count_account_comments(account), 3);
  EXPECT_TRUE(list_json_files(account / "missing").empty());
  EXPECT_EQ(count_account_posts(env.root() / "nowhere"), 0);
}

}  // namespace
}  // namespace zarvo
