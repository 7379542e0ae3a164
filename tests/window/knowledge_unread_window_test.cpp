// A home whose knowledge folders outside the workspace an earlier version
// added, before the app sealed the folders it adds, in the real window under
// Xvfb. The folder the store file records (the app's own record in its data
// folder) is read again at the first start with no step, a file added since
// included; the one only the workspace's registry names says on its row in
// 文档源 and its scope in 索引 why it is not read, in the person's words, and
// one 确认读取 on its row has it read. A source deleted there leaves the list
// for good, its notices with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "file_refs/document_source_seal.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The registry as an earlier version wrote it: no seals, and beside the
// recorded folder one the store file never listed.
void write_earlier_registry(const fs::path& registry, const fs::path& unlisted) {
  std::optional<Json> entries = read_json_file(registry);
  ASSERT_TRUE(entries && entries->is_array()) << registry;
  for (Json& entry : *entries) entry.erase(kRootSealMember);
  entries->push_back(Json{{"id", "other-notes"},
                          {"kind", "tracked-folder"},
                          {"name", "other-notes · default"},
                          {"rootPath", unlisted.string()},
                          {"locked", false},
                          {"indexing", false},
                          {"indexError", nullptr},
                          {"fileCount", 1},
                          {"sampleFiles", Json::array({"memo.md"})},
                          {"createdAt", "10"},
                          {"updatedAt", "10"}});
  ASSERT_TRUE(save_json_file(registry, *entries).ok());
}

TEST(KnowledgeUnreadWindow, FoldersAnEarlierVersionAddedAreReadAgainOrSayWhyWithOneButton) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path recorded = env.home() / "old-notes";
  const fs::path unlisted = env.home() / "other-notes";
  testing::write_file(recorded / "plan.md", "# Plan\n\nThe launch is in May.\n");
  testing::write_file(unlisted / "memo.md", "# Memo\n\nCall the printer.\n");
  testing::register_tracked_folder(env, recorded);
  if (HasFatalFailure()) return;
  // A file added since the earlier version last read the folder.
  testing::write_file(recorded / "later.md", "# Later\n\nThe venue is booked.\n");
  write_earlier_registry(env.home() / ".zarvo" / "spaces" / "default" / "knowledge" / "docs" / "sources.json",
                         unlisted);
  if (HasFatalFailure()) return;

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=knowledge-unread", 240, 0,
                                                     R"(const sourceIds = ["old-notes", "other-notes"];)");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the views are not checked";
  EXPECT_EQ(result["step"], "done") << line;

  // 文档源: the recorded folder read with no step, the other one saying why
  // with its one button.
  const std::string reason = "这个文件夹是旧版本添加的，需要你确认后才会读取";
  EXPECT_EQ(result["before"]["old-notes"]["reason"], nullptr) << line;
  EXPECT_EQ(result["before"]["old-notes"]["buttons"], Json::array({"删除"})) << line;
  EXPECT_EQ(result["before"]["other-notes"]["reason"], reason) << line;
  EXPECT_EQ(result["before"]["other-notes"]["buttons"], Json::array({"确认读取", "删除"})) << line;
  // 索引: the recorded folder's two files indexed; the other one not read, and why.
  EXPECT_EQ(result["scopesBefore"]["old-notes"]["status"], "完成") << line;
  EXPECT_EQ(result["scopesBefore"]["old-notes"]["files"], "2 个文件") << line;
  EXPECT_EQ(result["scopesBefore"]["old-notes"]["reason"], nullptr) << line;
  EXPECT_EQ(result["scopesBefore"]["other-notes"]["status"], "未读取") << line;
  EXPECT_EQ(result["scopesBefore"]["other-notes"]["reason"], reason) << line;
  EXPECT_EQ(result["scopesBefore"]["other-notes"]["buttons"], Json::array({"确认读取"})) << line;

  // One press on the row, and the folder is read.
  EXPECT_EQ(result["confirmed"], "other-notes") << line;
  EXPECT_EQ(result["confirmNotice"], "已确认，正在读取这个文件夹") << line;
  EXPECT_EQ(result["after"]["other-notes"]["reason"], nullptr) << line;
  EXPECT_EQ(result["after"]["other-notes"]["buttons"], Json::array({"删除"})) << line;
  EXPECT_EQ(result["scopesAfter"]["other-notes"]["status"], "完成") << line;
  EXPECT_EQ(result["scopesAfter"]["other-notes"]["files"], "1 个文件") << line;
  EXPECT_EQ(result["scopesAfter"]["other-notes"]["reason"], nullptr) << line;

  // A deleted source leaves the list, and stays gone when the view is opened again.
  EXPECT_EQ(result["removedNotice"], "已移除文档源“old-notes · 默认空间”") << line;
  EXPECT_EQ(result["listedAfterDelete"], Json::array({"other-notes"})) << line;
  EXPECT_EQ(result["listedAgain"], Json::array({"other-notes"})) << line;
  EXPECT_EQ(result["greyedAgain"], 0) << line;
  EXPECT_EQ(result["noticesAgain"], Json::array()) << line;
}

// The chat's knowledge card for such a folder says the same as its row,
// and where to confirm it: never that the person did not add it.
TEST(KnowledgeUnreadWindow, TheChatsSearchCardSaysWhyAndWhereToConfirm) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    store.chat_sessions.push_back(ChatSessionRecord{
        .id = "s-unread", .title = "资料查看", .created_at = "1700000000000", .updated_at = "1700000000100"});
  });
  const fs::path recorded = env.home() / "old-notes";
  const fs::path unlisted = env.home() / "other-notes";
  testing::write_file(recorded / "plan.md", "# Plan\n\nThe launch is in May.\n");
  testing::write_file(unlisted / "memo.md", "# Memo\n\nCall the printer.\n");
  testing::register_tracked_folder(env, recorded);
  if (HasFatalFailure()) return;
  write_earlier_registry(env.home() / ".zarvo" / "spaces" / "default" / "knowledge" / "docs" / "sources.json",
                         unlisted);
  if (HasFatalFailure()) return;
  const Json search{{"path", "knowledge://"},
                    {"sourceId", "other-notes"},
                    {"query", "printer"},
                    {"retrievalMode", "lexical"}};
  provider.script({testing::openai_tool_call_reply("call_search", "Search", search.dump()),
                   testing::openai_text_reply("这个文件夹还没有读取。")});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=knowledge-unread-chat", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the views are not checked";
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_TRUE(result["cardText"].is_string()) << line;
  const std::string card = result["cardText"].get<std::string>();
  EXPECT_NE(card.find("这个文件夹是旧版本添加的，需要你确认后才会读取（在 知识库 → 文档源 中确认）"), std::string::npos)
      << line;
  EXPECT_EQ(card.find("不是在知识库中添加的"), std::string::npos) << line;
  // The model reads the same words.
  ASSERT_GE(provider.requests().size(), 2u) << line;
  const std::string answered = provider.requests()[1].body;
  EXPECT_NE(answered.find("这个文件夹是旧版本添加的"), std::string::npos) << line;
  EXPECT_EQ(answered.find("Call the printer"), std::string::npos) << line;
}

// Folders in 知识库 → 文档源 in words: a folder whose path now leads
// elsewhere is read only after the window's own dialog has said where it
// leads; a folder typed in with no name is called by its own name; one
// reached through a link in the workspace is refused naming the path once
// and where the link leads.
TEST(KnowledgeUnreadWindow, TypedAndMovedFoldersAreToldInWords) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path first = env.home() / "first-place";
  const fs::path second = env.home() / "second-place";
  const fs::path link = env.home() / "notes-link";
  testing::write_file(first / "plan.md", "# Plan\n\nThe launch is in May.\n");
  testing::write_file(second / "memo.md", "# Memo\n\nCall the printer.\n");
  fs::create_directory_symlink(first, link);
  testing::register_tracked_folder(env, link);
  if (HasFatalFailure()) return;
  // The path now leads elsewhere.
  fs::remove(link);
  fs::create_directory_symlink(second, link);
  const fs::path drafts = env.home() / "drafts";
  const fs::path letters = env.home() / "letters";
  testing::write_file(drafts / "a.md", "# A\n\ndraft\n");
  testing::write_file(letters / "b.md", "# B\n\nletter\n");
  const fs::path kept = env.home() / "private-notes";
  testing::write_file(kept / "c.md", "# C\n\nprivate\n");
  const fs::path planted = env.home() / ".zarvo" / "spaces" / "default" / "linked-notes";
  fs::create_directories(planted.parent_path());
  fs::create_directory_symlink(kept, planted);
  const std::string preamble = "const typedFolders = " + Json::array({drafts.string(), letters.string()}).dump() +
                               ";\nconst workspaceLink = " + Json(planted.string()).dump() + ";";

  testing::WindowRun run =
      testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=knowledge-folder-words", 120, 0, preamble);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["movedReason"], "这个文件夹的路径现在通向别处，需要你确认后才会读取") << line;
  EXPECT_EQ(result["dialogRole"], "dialog") << line;
  EXPECT_EQ(result["dialogPath"], fs::canonical(second).string()) << line;
  EXPECT_EQ(result["unreadWhileAsked"], "这个文件夹的路径现在通向别处，需要你确认后才会读取") << line;
  EXPECT_EQ(result["readAfterConfirm"], true) << line;
  ASSERT_TRUE(result["names"].is_array()) << line;
  const std::string names = result["names"].dump();
  EXPECT_NE(names.find("\"drafts · 默认空间\""), std::string::npos) << line;
  EXPECT_NE(names.find("\"letters · 默认空间\""), std::string::npos) << line;
  EXPECT_EQ(names.find("Tracked Folder"), std::string::npos) << line;
  ASSERT_TRUE(result["linkRefusal"].is_string()) << line;
  const std::string refusal = result["linkRefusal"].get<std::string>();
  EXPECT_EQ(refusal, "文件夹「" + planted.string() + "」是工作区中的链接，未使用：请直接选择它指向的文件夹「" +
                         kept.string() + "」")
      << line;
}

}  // namespace
}  // namespace zarvo
