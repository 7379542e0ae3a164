// Which folders the knowledge base reads for a document source. The registry
// "knowledge/docs/sources.json" lies in the workspace, which the agent's
// commands can write: an entry written there, or a folder on a registered
// source's way swapped for a link, must not make the model's knowledge tool,
// the index or an outside caller's confinement reach a folder the person
// never chose. The folders the app registered are read as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "file_refs/document_source_seal.h"
#include "helpers/folder_files.h"
#include "helpers/sqlite_connection.h"
#include "helpers/sqlite_statement.h"
#include "knowledge/document_source_confirm.h"
#include "knowledge/document_source_store.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_import_api.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge/outside_request_paths.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/indexer_runs.h"
#include "support/document_sources.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "session/session_attachment_paths.h"
#include "tools/knowledge_search/knowledge_tool.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

class DocumentSourceSeal : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    knowledge = workspace_knowledge_dir(*state).value();
    registry = knowledge / "docs" / "sources.json";
    private_folder = env.home() / "Private";
    chosen = env.home() / "Chosen";
    write_file(private_folder / "secret.md", "# Secret\n\nprivate-marker of the person's own notes\n");
    write_file(chosen / "note.md", "# Note\n\nchosen-marker of a folder the person added\n");
  }

  // A folder registered as the window's 添加文件夹 registers it.
  std::string register_folder(const fs::path& folder) {
    KnowledgeDocumentSourceIngestRequest request;
    request.kind = "tracked-folder";
    request.root_path = folder.string();
    auto saved = ingest_document_source(&kKnowledgeEventsToFrontEnd, *state, request);
    EXPECT_TRUE(saved.ok()) << saved.error();
    return saved.ok() ? saved.value()["source"].value("id", "") : std::string();
  }

  // The registry as the agent's commands may rewrite it, read again.
  void rewrite_registry(const std::function<void(Json& entries)>& change) {
    Json entries = read_json_file(registry).value_or(Json::array());
    if (entries.is_object()) entries = entries["sources"];
    change(entries);
    write_file(registry, entries.dump());
    ASSERT_TRUE(reload_knowledge_records(*state).ok());
  }

  // What the model's knowledge tool reads of the source: its file, its
  // listing and its line search, as one text (refusals included).
  std::string tool_reads(const std::string& source_id, const std::string& file, const std::string& word) {
    std::string out;
    for (auto answer : {knowledge_read(*state, std::nullopt, Json{{"sourceId", source_id}, {"path", file}}),
                        knowledge_glob(*state, std::nullopt, Json{{"sourceId", source_id}, {"pattern", "**/*"}}),
                        knowledge_search(*state, std::nullopt, Json{{"sourceId", source_id}, {"query", word}})})
      out += (answer.ok() ? answer.value().dump() : "refused: " + answer.error()) + "\n";
    return out;
  }

  // The indexed blocks holding `word`, after a whole rebuild.
  int64_t indexed_blocks_holding(const std::string& word) { return testing::indexed_blocks_holding(*state, word); }

  // The reason the index recorded for a path, or "".
  std::string recorded_error(const fs::path& path) {
    auto db = ensure_and_open_knowledge_catalog(*state);
    EXPECT_TRUE(db.ok()) << db.error();
    SqliteStatement error(*db, "SELECT message FROM knowledge_index_errors WHERE path = ?1");
    error.bind(1, path.string());
    return error.step().value_or(false) ? error.text(0).value_or("") : "";
  }

  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path knowledge, registry, private_folder, chosen;
};

// The roads the registry gives, each as the agent's commands would write
// it beside a folder the person added: none of them reaches the private
// folder, and the added folder is read by all of them.
TEST_F(DocumentSourceSeal, AFolderTheRegistryNamesIsReadOnlyWhereTheAppRegisteredIt) {
  const std::string added = register_folder(chosen);
  ASSERT_FALSE(added.empty());
  std::string added_seal;
  rewrite_registry([&](Json& entries) {
    for (const Json& entry : entries)
      if (entry.value("id", "") == added) added_seal = entry.value("rootSeal", "");
    // An entry of its own; one carrying the added folder's seal; and the
    // added folder's own entry turned to the private folder is below.
    entries.push_back({{"id", "planted"},
                       {"name", "Notes"},
                       {"rootPath", private_folder.string()},
                       {"sampleFiles", Json::array({"secret.md"})}});
    entries.push_back(
        {{"id", "copied-seal"}, {"name", "Notes"}, {"rootPath", private_folder.string()}, {"rootSeal", added_seal}});
  });
  ASSERT_FALSE(added_seal.empty());

  const std::string added_reads = tool_reads(added, "note.md", "chosen-marker");
  EXPECT_EQ(added_reads.find("refused"), std::string::npos) << added_reads;
  EXPECT_NE(added_reads.find("chosen-marker"), std::string::npos) << added_reads;
  for (const char* source : {"planted", "copied-seal"}) {
    const std::string reads = tool_reads(source, "secret.md", "private-marker");
    EXPECT_EQ(reads.find("private-marker"), std::string::npos) << source << ": " << reads;
    EXPECT_NE(reads.find("需要你确认后才会读取"), std::string::npos) << source << ": " << reads;
    EXPECT_EQ(reads.find("不是在知识库中添加的"), std::string::npos) << source << ": " << reads;
  }
  EXPECT_GT(indexed_blocks_holding("chosen-marker"), 0);
  EXPECT_EQ(indexed_blocks_holding("private-marker"), 0);
  // The catalog lists the planted entry by the registry's own words, and
  // opens none of its files to hash them.
  {
    auto db = ensure_and_open_knowledge_catalog(*state);
    ASSERT_TRUE(db.ok()) << db.error();
    SqliteStatement files(*db, "SELECT count(*) FROM knowledge_files WHERE file_path LIKE ?1");
    files.bind(1, "%secret.md");
    ASSERT_TRUE(files.step().value_or(false));
    EXPECT_EQ(files.integer(0).value_or(-1), 0);
  }

  // Nor is its folder one a chat attachment may come from.
  const std::vector<fs::path> attachable = attachment_search_folders(*state).folders;
  EXPECT_NE(std::find(attachable.begin(), attachable.end(), fs::canonical(chosen)), attachable.end());
  EXPECT_EQ(std::find(attachable.begin(), attachable.end(), fs::canonical(private_folder)), attachable.end());

  // Nor does a planted entry widen what an outside caller may name.
  KnowledgeDocumentSourceIngestRequest outside;
  outside.kind = "tracked-folder";
  outside.root_path = (private_folder / "sub").string();
  fs::create_directories(private_folder / "sub");
  EXPECT_FALSE(confine_outside_document_source_paths(*state, outside).ok());
  outside.root_path = chosen.string();
  EXPECT_TRUE(confine_outside_document_source_paths(*state, outside).ok());

  // The added folder's own entry pointed at the private folder, its seal kept.
  rewrite_registry([&](Json& entries) {
    for (Json& entry : entries)
      if (entry.value("id", "") == added) entry["rootPath"] = private_folder.string();
  });
  const std::string turned = tool_reads(added, "secret.md", "private-marker");
  EXPECT_EQ(turned.find("private-marker"), std::string::npos) << turned;
  EXPECT_EQ(indexed_blocks_holding("private-marker"), 0);
}

// The seals are read beneath the knowledge folder held: a link the agent's
// commands leave in place of the registry, or of "docs", reads none, even
// one leading to a registry whose seals hold.
TEST_F(DocumentSourceSeal, NoSealIsReadThroughALinkAtTheRegistry) {
  const std::string added = register_folder(chosen);
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(load_document_source_seals(knowledge).count(added), 1u);
  const fs::path moved = private_folder / "docs";
  fs::create_directories(moved);
  fs::copy_file(registry, moved / "sources.json");
  fs::remove(registry);
  fs::create_symlink(moved / "sources.json", registry);
  EXPECT_TRUE(load_document_source_seals(knowledge).empty());
  fs::remove_all(knowledge / "docs");
  fs::create_directory_symlink(moved, knowledge / "docs");
  EXPECT_TRUE(load_document_source_seals(knowledge).empty());
  EXPECT_TRUE(load_document_source_seals(*state).empty());
}

// A folder the person added through a link of theirs that is later swapped,
// one named through a link in the workspace (the agent's commands can make
// or swap it there), and a folder inside the workspace named by an entry of
// the registry's own (the agent's commands read it anyway).
TEST_F(DocumentSourceSeal, ALinkSwappedOnARegisteredFoldersWayLeadsNowhereElse) {
  const fs::path in_workspace = workspace_root(*state).value() / "linked-notes";
  fs::create_directory_symlink(chosen, in_workspace);
  KnowledgeDocumentSourceIngestRequest through;
  through.kind = "tracked-folder";
  through.root_path = in_workspace.string();
  auto refused = ingest_document_source(&kKnowledgeEventsToFrontEnd, *state, through);
  ASSERT_FALSE(refused.ok());
  // The path named once, with where its link leads.
  EXPECT_EQ(refused.error(), "文件夹「" + in_workspace.string() +
                                 "」是工作区中的链接，未使用：请直接选择它指向的文件夹「" + chosen.string() + "」");

  const fs::path link = env.home() / "linked-notes";
  fs::create_directory_symlink(chosen, link);
  const std::string added = register_folder(link);
  ASSERT_FALSE(added.empty());
  const std::string before = tool_reads(added, "note.md", "chosen-marker");
  EXPECT_NE(before.find("chosen-marker"), std::string::npos) << before;
  EXPECT_GT(indexed_blocks_holding("chosen-marker"), 0);

  fs::remove(link);
  fs::create_directory_symlink(private_folder, link);
  const std::string after = tool_reads(added, "secret.md", "private-marker");
  EXPECT_EQ(after.find("private-marker"), std::string::npos) << after;
  EXPECT_EQ(indexed_blocks_holding("private-marker"), 0);
  EXPECT_NE(recorded_error(link).find("现在通向别处"), std::string::npos);
  EXPECT_NE(recorded_error(link).find("需要你确认后才会读取"), std::string::npos);

  // Once the person adds the folder again in the window (where it leads
  // now), it is read, and the reason it was passed over is gone.
  EXPECT_EQ(register_folder(link), added);
  EXPECT_GT(indexed_blocks_holding("private-marker"), 0);
  EXPECT_EQ(recorded_error(link), "");

  const fs::path inside = workspace_root(*state).value() / "drafts";
  write_file(inside / "draft.md", "# Draft\n\ndraft-marker in the workspace\n");
  rewrite_registry([&](Json& entries) {
    entries.push_back({{"id", "in-workspace"}, {"name", "Drafts"}, {"rootPath", inside.string()}});
  });
  const std::string drafts = tool_reads("in-workspace", "draft.md", "draft-marker");
  EXPECT_EQ(drafts.find("refused"), std::string::npos) << drafts;
  EXPECT_NE(drafts.find("draft-marker"), std::string::npos) << drafts;
}

// A home whose registry an earlier version wrote, with no seals: at the
// first start the folder the store file records (the app's own record, out
// of the agent's reach) is sealed with no step and its files counted again;
// one only the registry names says why it is not read, in the person's
// words, until the person confirms it. A later start seals nothing, even an
// entry the store has come to list since (the agent's commands can write
// the registry the store copies).
TEST_F(DocumentSourceSeal, TheFirstStartSealsTheFoldersTheStoreRecordedAndTheRestWaitForThePerson) {
  fs::create_directories(env.app_data());
  const std::string added = register_folder(chosen);
  ASSERT_FALSE(added.empty());
  write_file(chosen / "later.md", "# Later\n\nlater-marker of a file added since\n");
  Json entries = read_json_file(registry).value_or(Json::array());
  for (Json& entry : entries) entry.erase("rootSeal");
  entries.push_back({{"id", "planted"}, {"name", "Notes"}, {"rootPath", private_folder.string()}});
  write_file(registry, entries.dump());

  auto sealed = seal_sources_the_store_recorded(*state);
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  EXPECT_EQ(*sealed, 1u);
  EXPECT_TRUE(fs::exists(env.app_data() / "document-source-seals.json"));
  ASSERT_TRUE(reload_knowledge_from_disk(*state).ok());
  const std::string reads = tool_reads(added, "later.md", "later-marker");
  EXPECT_NE(reads.find("later-marker"), std::string::npos) << reads;
  auto recorded = find_document_source(*state, added);
  ASSERT_TRUE(recorded.ok() && recorded.value());
  EXPECT_EQ(recorded.value()->file_count, 2);

  // The planted entry, now in the store's copy too: passed over with the
  // reason its row shows, at this start and the next.
  std::map<std::string, SourceFolderUnread> unread = unread_document_sources(*state);
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread["planted"].reason, "这个文件夹是旧版本添加的，需要你确认后才会读取");
  EXPECT_TRUE(unread["planted"].confirmable);
  auto again = seal_sources_the_store_recorded(*state);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, 0u);
  EXPECT_EQ(unread_document_sources(*state).count("planted"), 1u);
  EXPECT_EQ(indexed_blocks_holding("private-marker"), 0);
  Json list = Json::array({{{"id", "planted"}}, {{"id", added}}});
  mark_unread_document_sources(*state, list, "id");
  EXPECT_EQ(list[0]["notRead"]["reason"], "这个文件夹是旧版本添加的，需要你确认后才会读取");
  EXPECT_FALSE(list[1].contains("notRead"));

  // The person confirms it on its row: it is read.
  auto confirmed = confirm_document_source(nullptr, *state, "planted");
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  EXPECT_EQ(confirmed.value()["success"], true);
  EXPECT_TRUE(unread_document_sources(*state).empty());
  EXPECT_GT(indexed_blocks_holding("private-marker"), 0);
  auto unknown = confirm_document_source(nullptr, *state, "no-such-source");
  ASSERT_TRUE(unknown.ok()) << unknown.error();
  EXPECT_EQ(unknown.value(), (Json{{"success", false}, {"error", "文档源不存在"}}));
}

}  // namespace
}  // namespace zarvo
