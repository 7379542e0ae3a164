// Whether the visual backfill has work, on a real catalog and real folders:
// failed units waiting for their retry, other configurations, gone files,
// manifests without blocks, and new pictures of a source (link cycles, files
// over the size limit and unreadable folders).
#include "knowledge_index/visual_work_selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app_state/workspace.h"
#include "document_parse/visual_llm.h"
#include "helpers/time_ids.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/visual_candidate_counts.h"
#include "knowledge_index/visual_index_settings.h"
#include "knowledge_index/visual_unit_store.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

Json configured_settings() {
  return Json{{"visual_index_endpoint", "http://127.0.0.1:9/v1/chat/completions"},
              {"visual_index_model", "vision-model"}};
}

class VisualWorkSelectionTest : public ::testing::Test {
 protected:
  void start(Json settings) {
    state = testing::make_test_app_state(env, std::move(settings));
    root = workspace_root(*state).value();
  }
  // A stored picture document whose one page failed; its file exists and it
  // has a block, so only its unit decides.
  void store_failed_picture(const std::string& unit_id) {
    picture = root / "knowledge" / "docs" / "p.png";
    write_file(picture, "png");
    CanonicalDocument d;
    d.document_id = "s:p.png";
    d.source_id = "s";
    d.absolute_path = picture.string();
    d.relative_path = "p.png";
    d.source_type = "png";
    d.content_origin = "native";
    d.parser_info = {"zarvo-canonical", "stage8-v2", "visual-semantic-manifest", false};
    d.visual_manifest = Json{{"schemaVersion", "zarvo.visual_manifest.v1"},
                             {"source", {{"unitId", unit_id}}},
                             {"analysis", {{"processingMode", "metadata_only"}}}};
    store_with_a_block(canonical_document_row(d, "h", "1").value(), "picture");
  }
  // The document's row and one block of it (the index's blocks are these).
  void store_with_a_block(const CanonicalDocumentRow& row, const std::string& text) {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(insert_canonical_document_row(db, row).ok());
    DocumentBlockRecord block;
    block.block_id = row.document_id + "#0";
    block.document_id = row.document_id;
    block.source_id = row.source_id;
    block.text = text;
    ASSERT_TRUE(replace_all_document_blocks(*state, {block}).ok());
  }
  void set_unit(const std::string& status, const std::optional<std::string>& next_retry_at,
                const std::optional<std::string>& signature) {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec("DELETE FROM knowledge_visual_units").ok());
    auto stmt = prepare_statement(db,
                                  "INSERT INTO knowledge_visual_units (unit_id, document_id, source_document_id, "
                                  "source_id, relative_path, absolute_path, unit_kind, status, next_retry_at, "
                                  "config_signature) VALUES ('u1', 's:p.png', 's:p.png', 's', 'p.png', ?1, "
                                  "'image_file', ?2, ?3, ?4)")
                    .value();
    stmt.bind(1, picture.string()).bind(2, status).bind(3, next_retry_at).bind(4, signature);
    ASSERT_TRUE(stmt.run().ok());
  }
  std::string signature() { return visual_index_config_signature(load_visual_index_settings(*state).value()); }
  bool pending() {
    auto answer = has_pending_visual_work(*state);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() && *answer;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
  fs::path picture;
};

TEST_F(VisualWorkSelectionTest, FailedUnitsWaitForTheirRetryUnderTheSameConfiguration) {
  start(configured_settings());
  EXPECT_FALSE(pending());  // an empty workspace
  store_failed_picture("u1");
  const int64_t later = now_millis() + 60'000;
  struct Case {
    const char* name;
    std::optional<std::string> status;  // none: no unit row
    std::optional<std::string> next_retry_at;
    bool same_signature;
    bool work;
  };
  for (const Case& c : std::vector<Case>{
           {"deferred", "failed", std::to_string(later), true, false},
           {"due", "failed", "1", true, true},
           {"other configuration", "failed", std::to_string(later), false, true},
           {"no unit row", std::nullopt, std::nullopt, true, true},
           {"lone sign", "failed", "+", true, true},
           {"empty", "failed", "", true, true},
           {"signed digits", "failed", "+" + std::to_string(later), true, false},
           {"overflow", "failed", "99999999999999999999", true, true},
           {"metadata only", "metadata_only", std::to_string(later), true, true},
       }) {
    if (c.status) set_unit(*c.status, c.next_retry_at, c.same_signature ? signature() : std::string("other"));
    else ASSERT_TRUE(ensure_and_open_knowledge_catalog(*state).value().exec("DELETE FROM knowledge_visual_units").ok());
    EXPECT_EQ(pending(), c.work) << c.name;
  }
}

TEST_F(VisualWorkSelectionTest, WithoutAVisionModelOnlyGoneFilesAndMissingBlocksCount) {
  start(Json::object());
  store_failed_picture("u1");
  EXPECT_FALSE(pending());  // the failed unit is not judged without a model
  write_file(root / "knowledge" / "docs" / "new.png", "png");
  EXPECT_FALSE(pending());  // nor are new pictures looked for
  ASSERT_TRUE(delete_document_blocks(*state, {"s:p.png"}).ok());
  EXPECT_TRUE(pending());  // a manifest without blocks
  fs::remove(picture);
  store_failed_picture("u1");
  fs::remove(picture);
  EXPECT_TRUE(pending());  // the visual document's file is gone
}

// The manifest checks read only the documents whose JSON mentions the key:
// a gone file counts for a document holding the key exactly, a missing block
// for one that mentions it in any letter case.
TEST_F(VisualWorkSelectionTest, AKeyInOtherLettersCountsOnlyForMissingBlocks) {
  start(Json::object());
  CanonicalDocumentRow row;
  row.document_id = "s:q.txt";
  row.source_id = "s";
  row.absolute_path = (root / "knowledge" / "docs" / "gone.txt").string();
  row.relative_path = "q.txt";
  row.source_type = "txt";
  row.canonical_json = R"({"documentId":"s:q.txt","VisualManifest":{"pages":[]}})";
  store_with_a_block(row, "text");
  EXPECT_FALSE(pending());  // its file is gone, but it holds no "visualManifest"
  ASSERT_TRUE(delete_document_blocks(*state, {"s:q.txt"}).ok());
  EXPECT_TRUE(pending());  // without blocks it counts, as the case-blind query finds it
}

TEST_F(VisualWorkSelectionTest, NewPicturesOfTheSourcesCountUntilIndexed) {
  start(configured_settings());
  const fs::path source = env.root() / "source";
  write_file(root / "knowledge" / "docs" / "sources.json",
             R"({"sources":[{"id":"s1","name":"S","rootPath":")" + source.string() + R"(","updatedAt":"1"}]})");
  write_file(source / "notes.md", "text only");
  fs::create_directories(source / "deep");
  fs::create_symlink(source, source / "deep" / "loop");  // a link back up: the walk must end
  EXPECT_FALSE(pending());

  // A picture over the file indexing's limit is never indexed, so it is no work.
  { std::ofstream big(source / "deep" / "huge.png", std::ios::binary); }
  fs::resize_file(source / "deep" / "huge.png", (uintmax_t{64} << 20) + 1);
  EXPECT_FALSE(pending());
  fs::resize_file(source / "deep" / "huge.png", uintmax_t{64} << 20);
  EXPECT_TRUE(pending());
  IndexedPathSet indexed{(source / "deep" / "huge.png").string()};
  EXPECT_FALSE(has_unindexed_visual_candidate(source, indexed).value());
  EXPECT_TRUE(has_unindexed_visual_candidate(source / "deep" / "huge.png", {}).value());
  EXPECT_FALSE(has_unindexed_visual_candidate(env.root() / "missing", {}).value());

  // A source holding the workspace: pictures of the index folder (which the
  // file indexing never enters) are no work.
  fs::remove(source / "deep" / "huge.png");
  EXPECT_FALSE(pending());
  write_file(root / ".zarvo" / "index" / "thumbs" / "t.png", "png");
  write_file(root / "knowledge" / "docs" / "sources.json",
             R"({"sources":[{"id":"s1","name":"S","rootPath":")" + source.string() +
                 R"(","updatedAt":"1"},{"id":"all","name":"All","rootPath":")" + root.string() +
                 R"(","updatedAt":"1"}]})");
  EXPECT_FALSE(pending());
  write_file(root / "knowledge" / "docs" / "sources.json",
             R"({"sources":[{"id":"s1","name":"S","rootPath":")" + source.string() + R"(","updatedAt":"1"}]})");

  // The note folders are looked at too.
  write_file(root / "knowledge" / "redbook" / "n1" / "images" / "a.jpg", "jpg");
  EXPECT_TRUE(pending());

  if (::geteuid() != 0) {
    fs::remove_all(root / "knowledge" / "redbook");
    fs::create_directories(source / "closed");
    fs::permissions(source / "closed", fs::perms::none);
    auto answer = has_pending_visual_work(*state);
    fs::permissions(source / "closed", fs::perms::owner_all);
    EXPECT_FALSE(answer.ok());  // an unreadable folder is an error, not "no work"
  }
}

// A link the agent's commands leave in a note's folder, to a folder or a
// picture of the person's elsewhere, is no picture of the folder: the index
// walk never follows it, so it is no work for the backfill (which would else
// stay pending at every check) and no count on the dashboard. A link that
// stays inside the folder still counts as what it leads to.
TEST_F(VisualWorkSelectionTest, ALinkLeadingOutOfAFolderIsNoWorkAndNoCount) {
  start(configured_settings());
  const fs::path mine = env.home() / "Pictures";
  write_file(mine / "holiday.jpg", "jpg");
  write_file(mine / "more" / "beach.png", "png");
  const fs::path notes = root / "knowledge" / "redbook";
  write_file(notes / "n1" / "meta.json", R"({"id":"n1"})");
  fs::create_directory_symlink(mine, notes / "n1" / "pictures");
  fs::create_symlink(mine / "holiday.jpg", notes / "n1" / "cover.jpg");
  fs::create_directory_symlink(mine / "more", notes / "n2");
  // A link in place of a platform's folder leads nowhere the index reads.
  fs::create_directory_symlink(mine, root / "knowledge" / "zhihu");
  EXPECT_FALSE(pending());
  EXPECT_EQ(count_visual_candidate_files(notes).value(), 0);
  EXPECT_EQ(count_visual_candidate_files(notes / "n1" / "cover.jpg", notes).value(), 0);
  EXPECT_EQ(count_visual_candidate_files(root / "knowledge" / "zhihu", root / "knowledge").value(), 0);

  write_file(notes / "n1" / "images" / "a.jpg", "jpg");
  fs::create_symlink(notes / "n1" / "images" / "a.jpg", notes / "n1" / "again.jpg");
  fs::create_directory_symlink(notes / "n1" / "images", notes / "n1" / "shown");
  EXPECT_EQ(count_visual_candidate_files(notes).value(), 2);  // the folder once, its picture and the link to it
  EXPECT_TRUE(pending());
}

}  // namespace
}  // namespace zarvo
