// The store's copy of the knowledge folder, its announcement, the index
// watcher's questions, and note deletion on real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "knowledge/knowledge_note_deletion.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge_index/visual_candidate_path.h"
#include "records/knowledge_records.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> stored_ids(const AppState& state) {
  return with_store(state,
                    [](const AppStore& store) {
                      std::vector<std::string> ids;
                      for (const auto& note : store_list<KnowledgeNoteRecord>(store)) ids.push_back(note.id);
                      return ids;
                    })
      .value();
}

class KnowledgeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    knowledge = workspace_knowledge_dir(*state).value();
  }
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path knowledge;
};

TEST_F(KnowledgeFolderTest, ReloadsAnnouncesAndDropsAStaleSnapshot) {
  testing::write_file(knowledge / "redbook" / "a" / "meta.json", R"({"createdAt":"1"})");
  ASSERT_TRUE(reload_knowledge_records(*state).ok());
  EXPECT_EQ(stored_ids(*state), std::vector<std::string>{"a"});

  // Without events: the store is reloaded and nothing is sent.
  testing::write_file(knowledge / "redbook" / "b" / "meta.json", R"({"createdAt":"2"})");
  ASSERT_TRUE(
      announce_knowledge_change(nullptr, *state, KnowledgeEvent{"knowledge:note-updated", Json::object()}).ok());
  EXPECT_EQ(stored_ids(*state), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(sink->names().empty());

  // With events: the refreshed catalog, "knowledge:changed" {"at"} and then the caller's event.
  ASSERT_TRUE(announce_knowledge_change(&kKnowledgeEventsToFrontEnd, *state,
                                        KnowledgeEvent{"knowledge:note-updated", Json{{"noteId", "b"}}})
                  .ok());
  ASSERT_EQ(sink->names(),
            (std::vector<std::string>{"knowledge:catalog-updated", "knowledge:changed", "knowledge:note-updated"}));
  Json at = sink->named("knowledge:changed")[0].payload();
  EXPECT_EQ(at.size(), 1u);
  EXPECT_TRUE(at["at"].is_string());

  // A snapshot read before the last one applied is dropped.
  uint64_t old_ticket = take_knowledge_reload_ticket(*state);
  KnowledgeFolderSnapshot stale = load_knowledge_folder(workspace_root(*state).value());
  testing::write_file(knowledge / "redbook" / "c" / "meta.json", R"({"createdAt":"3"})");
  ASSERT_TRUE(reload_knowledge_from_disk(*state).ok());
  ASSERT_TRUE(apply_loaded_knowledge(*state, std::move(stale), old_ticket).ok());
  EXPECT_EQ(stored_ids(*state), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(KnowledgeFolderTest, WatchRootsAndIndexPass) {
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    DocumentKnowledgeSourceRecord same, gone, docs;
    same.id = "s1";
    same.root_path = knowledge.string();
    gone.id = "s2";
    gone.root_path = (env.root() / "gone").string();
    docs.id = "s3";
    docs.root_path = (env.root() / "docs").string();
    store_list<DocumentKnowledgeSourceRecord>(store) = {same, gone, docs};
    return true;
  }));
  fs::create_directories(env.root() / "docs");
  auto roots = knowledge_watch_roots(*state);
  EXPECT_EQ(roots, (std::vector<fs::path>{knowledge, env.root() / "docs"}));

  fs::path note = knowledge / "redbook" / "n1";
  EXPECT_FALSE(knowledge_change_needs_index_pass(*state, {note / "meta.json", knowledge / "youtube" / "v" / "x.md"}));
  EXPECT_TRUE(knowledge_change_needs_index_pass(*state, {note / "images" / "cover.JPG"}));
  EXPECT_TRUE(knowledge_change_needs_index_pass(*state, {env.root() / "docs" / "a.md"}));
  EXPECT_TRUE(knowledge_change_needs_index_pass(*state, {knowledge / "docs" / "sources.json"}));
  EXPECT_TRUE(knowledge_change_needs_index_pass(*state, {}));
  EXPECT_TRUE(is_visual_candidate_path("a.HEIC"));
  EXPECT_FALSE(is_visual_candidate_path("a.md"));
  EXPECT_FALSE(is_visual_candidate_path("pdf"));
}

TEST_F(KnowledgeFolderTest, DeletionRemovesFoldersAndLinksButNeverLeavesTheKnowledgeFolder) {
  testing::write_file(knowledge / "redbook" / "n1" / "meta.json", R"({"id":"n1"})");
  Json deleted = *dispatch_ipc_channel(*state, "knowledge:delete", Json(" n1 "));
  EXPECT_EQ(deleted, Json::parse(R"({"success":true})"));
  EXPECT_FALSE(fs::exists(knowledge / "redbook" / "n1"));
  // The index purge announces the removed item first.
  EXPECT_EQ(sink->names(), (std::vector<std::string>{"knowledge:file-index-updated", "knowledge:catalog-updated",
                                                     "knowledge:changed", "knowledge:note-updated"}));
  sink->clear();

  EXPECT_EQ(*dispatch_ipc_channel(*state, "knowledge:delete", Json(42)),
            Json::parse(R"({"success":false,"error":"笔记不存在"})"));
  EXPECT_TRUE(sink->names().empty());

  // A note folder that is a link inside the knowledge folder: refused with
  // the reason, the link and its target both stay.
  testing::write_file(knowledge / "kept" / "target" / "meta.json", R"({"id":"linked"})");
  fs::create_directory_symlink(knowledge / "kept" / "target", knowledge / "redbook" / "linked");
  auto linked = dispatch_ipc_channel(*state, "knowledge:delete", Json("linked"));
  ASSERT_FALSE(linked.ok());
  EXPECT_NE(linked.error().find("是一个链接"), std::string::npos) << linked.error();
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(knowledge / "redbook" / "linked")));
  EXPECT_TRUE(fs::exists(knowledge / "kept" / "target" / "meta.json"));

  // A stored folder path naming the home folder, the knowledge folder itself
  // or climbing out of it is refused, never removed.
  const HeldFolder held = held_workspace_folder(*state, "knowledge").value();
  testing::write_file(env.home() / "precious.txt", "keep");
  EXPECT_EQ(remove_folder_if_exists(held, env.home()).error(), "路径超出允许的目录");
  EXPECT_EQ(remove_folder_if_exists(held, knowledge).error(), "路径超出允许的目录");
  EXPECT_EQ(remove_folder_if_exists(held, knowledge / "redbook" / ".." / "..").error(), "路径超出允许的目录");
  EXPECT_EQ(remove_folder_if_exists(held, fs::path("redbook/n2")).error(), "路径超出允许的目录");
  EXPECT_TRUE(fs::exists(env.home() / "precious.txt"));
  EXPECT_TRUE(remove_folder_if_exists(held, knowledge / "redbook" / "missing").ok());
}

// A folder on the way to a note's folder exchanged for a link: the removal
// goes beneath the knowledge folder opened and is refused with the reason,
// and nothing the link leads to is removed.
TEST_F(KnowledgeFolderTest, DeletionThroughALinkOnTheWayIsRefused) {
  const fs::path outside = env.root() / "outside";
  testing::write_file(outside / "n1" / "keep.txt", "keep");
  fs::remove_all(knowledge / "redbook");
  fs::create_directory_symlink(outside, knowledge / "redbook");
  auto refused =
      remove_folder_if_exists(held_workspace_folder(*state, "knowledge").value(), knowledge / "redbook" / "n1");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "「" + (knowledge / "redbook").string() +
                                 "」是一个链接，应用不经过链接读写或删除文件：请移走这个链接后再试");
  EXPECT_TRUE(fs::exists(outside / "n1" / "keep.txt"));
}

// "knowledge:delete-batch": one result per element in order, ids and kinds
// trimmed, kinds matched exactly, a refusal never stops the batch.
TEST_F(KnowledgeFolderTest, BatchDeletionAnswersPerElement) {
  for (const Json& payload : {Json(nullptr), Json::array(), Json{{"items", "n1"}}, Json::object()}) {
    auto refused = dispatch_ipc_channel(*state, "knowledge:delete-batch", payload);
    ASSERT_FALSE(refused.ok()) << payload;
    EXPECT_EQ(refused.error(), "knowledge delete batch requires `items`");
  }
  EXPECT_EQ(*dispatch_ipc_channel(*state, "knowledge:delete-batch", Json{{"items", Json::array()}}),
            Json::parse(R"({"success":true,"deleted":0,"failed":0,"results":[]})"));

  testing::write_file(knowledge / "redbook" / "n1" / "meta.json", R"({"id":"n1"})");
  testing::write_file(knowledge / "youtube" / "v1" / "meta.json", R"({"id":"v1"})");
  Json answer = *dispatch_ipc_channel(*state, "knowledge:delete-batch", Json::parse(R"({"items":[
      {"id":"  ","kind":"redbook-note"},
      {"id":"n1","kind":"REDBOOK-NOTE"},
      {"id":7,"kind":"redbook-note"},
      "n1",
      {"id":" n1 ","kind":"zhihu-answer","extra":1},
      {"id":"v1","kind":" youtube-video "},
      {"id":"missing","kind":"document-source"}]})"));
  EXPECT_EQ(answer, Json::parse(R"({"success":false,"deleted":2,"failed":5,"results":[
      {"id":"","kind":"redbook-note","success":false,"error":"缺少知识库条目 ID"},
      {"id":"n1","kind":"REDBOOK-NOTE","success":false,"error":"不支持的知识库条目类型"},
      {"id":"","kind":"redbook-note","success":false,"error":"缺少知识库条目 ID"},
      {"id":"","kind":"","success":false,"error":"缺少知识库条目 ID"},
      {"id":"n1","kind":"zhihu-answer","success":true,"error":null},
      {"id":"v1","kind":"youtube-video","success":true,"error":null},
      {"id":"missing","kind":"document-source","success":false,"error":"文档源不存在"}]})"));
  EXPECT_FALSE(fs::exists(knowledge / "redbook" / "n1"));
  EXPECT_FALSE(fs::exists(knowledge / "youtube" / "v1"));
}

TEST_F(KnowledgeFolderTest, StoreOnlyNoteAndSummaries) {
  // A store-only note is removed with "legacyFallback".
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    KnowledgeNoteRecord note;
    note.id = "legacy";
    store_list<KnowledgeNoteRecord>(store) = {note};
    KnowledgeAuthorRecord author;
    store_list<KnowledgeAuthorRecord>(store) = {author};
    YoutubeVideoRecord video;
    video.id = "v1";
    store_list<YoutubeVideoRecord>(store) = {video};
    DocumentKnowledgeSourceRecord source;
    store_list<DocumentKnowledgeSourceRecord>(store) = {source};
    return true;
  }));
  auto answer = delete_knowledge_note(&kKnowledgeEventsToFrontEnd, *state, "legacy");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), Json::parse(R"({"success":true,"legacyFallback":true})"));
  // The index purge announces the removed item first.
  EXPECT_EQ(sink->names(),
            (std::vector<std::string>{"knowledge:file-index-updated", "knowledge:changed", "knowledge:note-updated"}));
  EXPECT_TRUE(update_video_summaries(*state, {}).ok());
}

}  // namespace
}  // namespace zarvo
