// A document source's folder is registered from the folder opened once and
// judged where it lay. A local program (a caller outside the window) that
// registers spelling after spelling of a workspace folder while its own
// command keeps exchanging that folder with a link to a private folder
// (renameat2 RENAME_EXCHANGE) gets no seal for the private folder, no name of
// it in the registry and none of its text in the index; the window's
// registration meets the link in the workspace and refuses it. A root
// spelled through a space's app folder is judged by where it leads.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "file_refs/document_source_seal.h"
#include "helpers/folder_files.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_refresh.h"
#include "support/document_sources.h"
#include "support/parent_exchange.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

constexpr char kPrivateWord[] = "privatediarywordqx";
constexpr char kOwnWord[] = "ownsourcewordqx";

class DocumentSourceExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ws = workspace_root(*state).value();
    knowledge = workspace_knowledge_dir(*state).value();
    docs = ws / "docs";
    write_file(docs / "own.md", std::string("# Own\n\n") + kOwnWord + " of the workspace folder\n");
    private_folder = env.home() / "Private";
    write_file(private_folder / "diary.md", std::string("# Diary\n\n") + kPrivateWord + " of the person\n");
  }

  Json registry() {
    Json entries = read_json_file(knowledge / "docs" / "sources.json").value_or(Json::array());
    return entries.is_array() ? entries : Json::array();
  }

  // The registry's entries sealed for the private folder, or listing a name of it.
  int entries_reaching_private() {
    const fs::path real_private = fs::canonical(private_folder);
    int reaching = 0;
    for (const Json& entry : registry()) {
      std::optional<std::string> seal;
      if (entry.contains(kRootSealMember) && entry[kRootSealMember].is_string())
        seal = entry[kRootSealMember].get<std::string>();
      const bool sealed = document_source_seal_holds(seal, entry.value("id", ""), real_private);
      const bool named = entry.value("sampleFiles", Json::array()).dump().find("diary.md") != std::string::npos;
      if (sealed || named) ++reaching;
    }
    return reaching;
  }

  // The indexed blocks holding `word`, the registry read again and the index rebuilt whole.
  int64_t indexed_blocks_holding(const std::string& word) {
    EXPECT_TRUE(reload_knowledge_records(*state).ok());
    return testing::indexed_blocks_holding(*state, word);
  }

  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path ws, knowledge, docs, private_folder;
};

TEST_F(DocumentSourceExchange, ALocalProgramNeverGetsThePrivateFolderSealedOrIndexed) {
  constexpr int kSpellings = 60;
  int registered = 0;
  int reaching = 0;
  int64_t private_blocks = 0;
  {
    testing::ParentFolderExchange exchange(docs, private_folder);
    std::string spelling = ws.string();
    for (int i = 0; i < kSpellings; ++i) {
      spelling += "/.";
      const Json payload = {{"kind", "tracked-folder"}, {"rootPath", spelling + "/docs"}};
      if (dispatch_ipc_channel(*state, "knowledge:ingest-document-source", payload, ChannelCaller::Outside).ok())
        ++registered;
    }
    reaching = entries_reaching_private();
    // The index reads what the registry holds while the folder still changes.
    private_blocks = indexed_blocks_holding(kPrivateWord);
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " registered=" << registered << "\n";
  }
  EXPECT_EQ(reaching, 0) << reaching << " of " << registry().size() << " entries reach the private folder";
  EXPECT_EQ(private_blocks, 0);
  fs::remove(ws / ".docs-link");  // the exchange's link

  // Undisturbed, the folder registers with its own files, and is indexed.
  const Json payload = {{"kind", "tracked-folder"}, {"rootPath", ws.string() + "/./docs"}};
  auto answer = dispatch_ipc_channel(*state, "knowledge:ingest-document-source", payload, ChannelCaller::Outside);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["source"]["sampleFiles"], Json::array({"own.md"}));
  EXPECT_EQ(answer.value()["source"]["fileCount"], 1);
  EXPECT_GT(indexed_blocks_holding(kOwnWord), 0);
  EXPECT_EQ(indexed_blocks_holding(kPrivateWord), 0);
}

// The window registers what the person picked (as its 添加文件夹 does): a
// link the person made outside the workspace is followed, a link on the way
// that lies in the workspace (the agent's commands could have put it there
// a moment ago) is refused with the reason, and the folder it leads to is
// neither sealed nor named.
TEST_F(DocumentSourceExchange, TheWindowFollowsThePersonsLinksAndRefusesTheWorkspaces) {
  const fs::path persons_link = env.home() / "Diary-link";
  fs::create_directory_symlink(private_folder, persons_link);
  auto followed = save_document_source(nullptr, *state, "tracked-folder", persons_link, "diary", false);
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(followed.value()["source"]["sampleFiles"], Json::array({"diary.md"}));

  fs::remove(knowledge / "docs" / "sources.json");
  const fs::path planted = ws / "planted";
  fs::create_directory_symlink(private_folder, planted);
  for (const fs::path& root : {planted, planted / ".", ws / "docs" / ".." / "planted"}) {
    auto refused = save_document_source(nullptr, *state, "tracked-folder", root, "planted", false);
    ASSERT_FALSE(refused.ok()) << root;
    EXPECT_EQ(refused.error_kind(), ErrorKind::Refused) << root;
    EXPECT_EQ(refused.error(), "文件夹「" + root.string() + "」是工作区中的链接，未使用：请直接选择它指向的文件夹「" +
                                   private_folder.string() + "」");
  }
  EXPECT_EQ(entries_reaching_private(), 0);
  EXPECT_EQ(registry().size(), 0u);
}

// A root spelled through the space's own app folder is the folder it leads
// to: indexed where that is a folder of the workspace, refused with the
// reason where it lies in the app folder itself.
TEST_F(DocumentSourceExchange, ARootSpelledThroughTheAppFolderIsJudgedByWhereItLeads) {
  fs::create_directories(ws / ".zarvo" / "inner");
  const fs::path through = ws / ".zarvo" / ".." / "docs";
  auto saved = save_document_source(nullptr, *state, "tracked-folder", through, "through", false);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value()["source"]["fileCount"], 1);
  EXPECT_EQ(saved.value()["source"]["indexError"], nullptr);
  EXPECT_GT(indexed_blocks_holding(kOwnWord), 0);

  for (const fs::path& root : {ws / ".zarvo" / "inner", ws / "docs" / ".." / ".zarvo"}) {
    auto refused = save_document_source(nullptr, *state, "tracked-folder", root, "app", false);
    ASSERT_FALSE(refused.ok()) << root;
    EXPECT_EQ(refused.error(), "文档源目录「" + root.string() + "」位于工作区的应用文件夹（.zarvo）中，不能作为文档源");
  }
}

}  // namespace
}  // namespace zarvo
