// The imported item rules: ids, videos and transcripts, and the listing and
// counts of an account's stored items.
#include "accounts/account_items.h"
#include "helpers/held_folder.h"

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

  // A comments file of the person's elsewhere, linked at a comments file's
  // name and in place of the media folder: never read, never listed.
  const fs::path outside = env.root() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "theirs.json") << R"({"comments": [1, 2, 3, 4, 5, 6, 7]})";
  std::ofstream(outside / "media-b.json") << "{}";
  fs::create_symlink(outside / "theirs.json", account / "comments" / "note-d.comments.json");

  const HeldFolder held = HeldFolder::open_real(fs::canonical(account)).value();
  std::vector<std::string> names = list_json_files(held, "posts");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c..json", "note-a.json", "x.json"}));
  EXPECT_EQ(count_account_posts(held), 3);
  EXPECT_EQ(count_account_media(held), 1);
  EXPECT_EQ(count_account_comments(held), 3);
  EXPECT_TRUE(list_json_files(held, "missing").empty());

  fs::rename(account / "media", account / "media-moved");
  fs::create_symlink(outside, account / "media");
  EXPECT_EQ(count_account_media(held), 0);
}

}  // namespace
}  // namespace zarvo
