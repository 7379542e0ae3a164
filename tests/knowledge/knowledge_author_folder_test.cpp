// Author folders written by note imports, on real folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "knowledge/knowledge_author_folder.h"
#include "helpers/held_folder.h"
#include "support/temp_env.h"
#include "workspace/knowledge_authors.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The folder made where missing and held open, as the import holds it.
HeldFolder held(const fs::path& folder) {
  fs::create_directories(folder);
  auto opened = HeldFolder::open_real(folder);
  EXPECT_TRUE(opened.ok()) << opened.error();
  return opened.ok() ? std::move(opened).value() : HeldFolder();
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

KnowledgeEntryIngestRequest with_author_id(const char* id) {
  KnowledgeEntryIngestRequest request;
  request.content.author_id = id;
  return request;
}

TEST(KnowledgeAuthorFolder, LinksNotesToOneFolder) {
  testing::TempEnv env;
  fs::path knowledge = env.root() / "knowledge";
  fs::create_directories(knowledge);

  auto none =
      record_knowledge_author(held(knowledge), with_author_id("u1"), "webpage", "n0", " 未知 ", std::nullopt, "1");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(*none);
  EXPECT_FALSE(fs::exists(knowledge / "authors"));

  auto first = record_knowledge_author(held(knowledge), with_author_id("u1"), "webpage", "n1", "Ann",
                                       std::string("x.com"), "100");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(*first);
  EXPECT_EQ((*first)->id, "u1");
  auto second = record_knowledge_author(held(knowledge), with_author_id("u1"), "webpage", "n2", "Ann",
                                        std::string("x.com"), "200");
  ASSERT_TRUE(second.ok()) << second.error();

  Json meta = Json::parse(file_text(knowledge / "authors" / "u1" / "meta.json"));
  EXPECT_EQ(meta.size(), 16u);
  EXPECT_EQ(meta["linkedNoteIds"], Json::parse(R"(["n1","n2"])"));
  EXPECT_EQ(meta["noteCount"], 2);
  EXPECT_EQ(meta["firstSeenAt"], "100");
  EXPECT_EQ(meta["latestNoteAt"], "200");
  EXPECT_EQ(meta["platform"], "x");
  EXPECT_EQ(file_text(knowledge / "authors" / "u1" / "profile.md"), "# Ann\n平台: x\n已关联笔记: 2");

  // The folder loader reads back what was written.
  auto loaded = load_knowledge_authors(knowledge);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].id, "u1");
  EXPECT_EQ(loaded[0].platform, "x");
  EXPECT_EQ(loaded[0].handle, "Ann");
  EXPECT_EQ(loaded[0].linked_note_ids, (std::vector<std::string>{"n1", "n2"}));
  EXPECT_EQ(loaded[0].note_count, 2);
  EXPECT_EQ(loaded[0].source_domain, "x.com");
  EXPECT_FALSE(loaded[0].profile_url);
  EXPECT_EQ(loaded[0].latest_note_at, "200");
  EXPECT_EQ(loaded[0].folder_path, (knowledge / "authors" / "u1").string());

  // A malformed old meta.json counts as empty; a named pipe in its place
  // is not waited on.
  std::ofstream(knowledge / "authors" / "u1" / "meta.json") << "{not json";
  ASSERT_TRUE(
      record_knowledge_author(held(knowledge), with_author_id("u1"), "webpage", "n3", "Ann", std::nullopt, "300").ok());
  EXPECT_EQ(Json::parse(file_text(knowledge / "authors" / "u1" / "meta.json"))["linkedNoteIds"],
            Json::parse(R"(["n3"])"));
  fs::remove(knowledge / "authors" / "u1" / "meta.json");
  ASSERT_EQ(::mkfifo((knowledge / "authors" / "u1" / "meta.json").c_str(), 0600), 0);
  ASSERT_TRUE(
      record_knowledge_author(held(knowledge), with_author_id("u1"), "webpage", "n4", "Ann", std::nullopt, "400").ok());
  EXPECT_EQ(Json::parse(file_text(knowledge / "authors" / "u1" / "meta.json"))["linkedNoteIds"],
            Json::parse(R"(["n4"])"));
}

TEST(KnowledgeAuthorFolder, StaysInsideTheKnowledgeFolder) {
  testing::TempEnv env;
  fs::path knowledge = env.root() / "knowledge";
  fs::path outside = env.root() / "elsewhere";
  fs::create_directories(knowledge);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, knowledge / "authors");

  auto linked =
      record_knowledge_author(held(knowledge), with_author_id("u1"), "webpage", "n1", "Ann", std::nullopt, "1");
  ASSERT_FALSE(linked.ok());
  // Refused with the reason, never followed.
  EXPECT_EQ(linked.error(), "「" + (knowledge / "authors").string() +
                                "」是一个链接，应用不经过链接读写或删除文件：请移走这个链接后再试");
  EXPECT_TRUE(fs::is_empty(outside));

  // An explicit id cannot climb out: it is made file-safe first.
  fs::remove(knowledge / "authors");
  auto climbing =
      record_knowledge_author(held(knowledge), with_author_id("../../etc"), "webpage", "n1", "Ann", std::nullopt, "1");
  ASSERT_TRUE(climbing.ok()) << climbing.error();
  EXPECT_TRUE(fs::exists(knowledge / "authors" / (*climbing)->id / "meta.json"));
  EXPECT_EQ(fs::path((*climbing)->id).filename().string(), (*climbing)->id);
}

}  // namespace
}  // namespace zarvo
