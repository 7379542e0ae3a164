// The note folder loader on planted folders: key aliases and their rules,
// file probes, misfiled folders, order, and files that must not be read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "helpers/text_paths.h"
#include "support/temp_env.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(KnowledgeNoteFolders, ReadsKeysByTheirRules) {
  testing::TempEnv env;
  fs::path k = env.root() / "knowledge";
  fs::path a = k / "redbook" / "a";
  testing::write_file(a / "meta.json",
                      R"({"id": "note-a", "site_name": "Site", "sourceDomain": 7, "source": "https://Host.Example/x",
    "author_profile_url": "https://p", "videoUrl": "  ", "video_url": "https://v/1.mp4", "transcript": "  said  ",
    "transcriptionStatus": "failed", "likes": 1.5, "stats": {"likes": 4}, "createdAt": "200", "tags": ["food", 3],
    "cover": "ftp://nope", "metadata": null})");
  testing::write_file(a / "content.md", "#travel then #food and #travel");
  testing::write_file(a / "images" / "cover.jpg", "jpg");
  testing::write_file(a / "video.webm", "v");
  testing::write_file(a / "content.html", "<p>");
  fs::path b = k / "redbook" / "b";
  testing::write_file(b / "meta.json", R"([1, 2])");
  testing::write_file(b / "content.md", "plain");
  testing::write_file(k / "redbook" / "no-meta" / "content.md", "skipped");
  testing::write_file(k / "redbook" / "bad-meta" / "meta.json", "{");
  testing::write_file(k / "redbook" / "stray.txt", "file");
  fs::path c = k / "zhihu" / "c";
  testing::write_file(
      c / "meta.json",
      R"({"createdAt": "99", "transcriptFile": "t.md", "collects": 2, "images": ["https://i/1.png", "missing.png"]})");
  testing::write_file(c / "t.md", "\nline\n");

  auto notes = load_platform_note_records(k);
  ASSERT_EQ(notes.size(), 3u);
  // Byte order: "99" > "200" > "0".
  EXPECT_EQ(notes[0].id, "c");
  EXPECT_EQ(notes[1].id, "note-a");
  EXPECT_EQ(notes[2].id, "b");

  const auto& na = notes[1];
  EXPECT_EQ(na.site_name, "Site");
  EXPECT_EQ(na.source_domain, "host.example");  // a non-string sourceDomain falls back to the link's host
  EXPECT_EQ(na.source_link, "https://Host.Example/x");
  EXPECT_EQ(na.author_url, "https://p");
  EXPECT_EQ(na.author, "原文链接");
  EXPECT_EQ(na.title, "note-a");
  EXPECT_EQ(na.video_url, std::nullopt);  // the first string is blank: no later key
  EXPECT_EQ(na.video, path_to_file_url((a / "video.webm").string()));
  EXPECT_EQ(na.capture_kind, "xhs-video");
  EXPECT_EQ(na.transcript, "said");
  EXPECT_EQ(na.transcription_status, "failed");
  EXPECT_EQ(na.stats.likes, 4);
  EXPECT_EQ(na.stats.collects, std::nullopt);
  EXPECT_EQ(na.tags, (std::vector<std::string>{"food", "travel"}));
  EXPECT_EQ(na.cover, path_to_file_url((a / "images" / "cover.jpg").string()));
  EXPECT_EQ(na.metadata, Json(nullptr));
  EXPECT_EQ(na.html_file, (a / "content.html").string());
  EXPECT_EQ(na.folder_path, a.string());

  const auto& nb = notes[2];
  EXPECT_EQ(nb.content, "plain");
  EXPECT_EQ(nb.created_at, "0");
  EXPECT_EQ(nb.tags, std::nullopt);

  const auto& nc = notes[0];
  EXPECT_EQ(nc.transcript, "\nline\n");
  EXPECT_EQ(nc.transcription_status, "completed");
  EXPECT_EQ(nc.stats.collects, 2);
  EXPECT_EQ(nc.images, (std::vector<std::string>{"https://i/1.png"}));
  EXPECT_EQ(nc.cover, "https://i/1.png");
}

TEST(KnowledgeNoteFolders, MovesMisfiledFoldersOnlyWhenTheNameIsFree) {
  testing::TempEnv env;
  fs::path k = env.root() / "knowledge";
  testing::write_file(k / "redbook" / "w1" / "meta.json", R"({"captureKind": "wechat-article", "createdAt": "2"})");
  testing::write_file(k / "redbook" / "w2" / "meta.json", R"({"type": "wechat-article", "createdAt": "1"})");
  testing::write_file(k / "wechat" / "w2" / "meta.json", R"({"createdAt": "1"})");
  auto notes = load_platform_note_records(k);
  EXPECT_EQ(notes.size(), 3u);
  EXPECT_TRUE(fs::exists(k / "wechat" / "w1" / "meta.json"));
  EXPECT_FALSE(fs::exists(k / "redbook" / "w1"));
  EXPECT_TRUE(fs::exists(k / "redbook" / "w2" / "meta.json"));
}

// A link in place of a platform's folder is never moved into: the misfiled
// note stays where it is, and the folder the link leads to gets nothing.
TEST(KnowledgeNoteFolders, MovesNoMisfiledFolderThroughALink) {
  testing::TempEnv env;
  fs::path k = env.root() / "knowledge";
  fs::path own = env.root() / "own";
  fs::create_directories(own);
  fs::create_directories(k);
  fs::create_directory_symlink(own, k / "zhihu");
  testing::write_file(k / "redbook" / "z1" / "meta.json", R"({"captureKind": "zhihu-answer", "createdAt": "1"})");
  (void)load_platform_note_records(k);
  EXPECT_TRUE(fs::exists(k / "redbook" / "z1" / "meta.json"));
  EXPECT_TRUE(fs::is_empty(own));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(k / "zhihu")));
}

TEST(KnowledgeNoteFolders, ReadsNoFileOutsideTheNoteAndNoPipe) {
  testing::TempEnv env;
  fs::path k = env.root() / "knowledge";
  fs::path secret = env.root() / "id_rsa";
  testing::write_file(secret, "PRIVATE KEY");
  testing::write_file(k / "redbook" / "abs" / "meta.json", R"({"transcriptFile": ")" + secret.string() + R"("})");
  testing::write_file(k / "redbook" / "up" / "meta.json", R"({"transcript_file": "../../../id_rsa"})");
  testing::write_file(k / "redbook" / "pipe" / "meta.json", R"({"transcriptFile": "t.md"})");
  ASSERT_EQ(mkfifo((k / "redbook" / "pipe" / "t.md").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((k / "redbook" / "pipe" / "content.md").c_str(), 0600), 0);
  fs::path outside = env.root() / "outside-note";
  testing::write_file(outside / "meta.json", R"({"id": "linked"})");
  fs::create_directory_symlink(outside, k / "redbook" / "linked");

  auto notes = load_platform_note_records(k);
  ASSERT_EQ(notes.size(), 3u);
  for (const auto& note : notes) {
    EXPECT_NE(note.id, "linked");
    EXPECT_EQ(note.transcript, std::nullopt) << note.id;
    EXPECT_EQ(note.content, "") << note.id;
  }
}

}  // namespace
}  // namespace zarvo
