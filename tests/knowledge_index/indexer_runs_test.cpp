// The indexer's runs on real folders and a real catalog: the full rebuild
// over notes, sources and advisors with its events, an empty workspace, a
// source whose root went away, the block and anchor rebuild, the visual
// backfill's clean-up, repair, progress and quiet case, and a failed vision
// request counted once by a full run (a scripted model on 127.0.0.1).
#include "knowledge_index/indexer_runs.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <fstream>
#include <mutex>

#include "records/advisor_record.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "helpers/time_ids.h"
#include "records/document_source_record.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_rows.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/visual_unit_store.h"
#include "support/fake_provider.h"
#include "support/document_sources.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

void write_png(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  ASSERT_NE(stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3), 0);
}

class IndexerRunsTest : public ::testing::Test {
 protected:
  void start(Json settings = Json::object()) {
    state = testing::make_test_app_state(env, std::move(settings));
    root = workspace_root(*state).value();
    knowledge = root / "knowledge";
    fs::create_directories(knowledge);
  }
  void register_sources(const std::vector<std::pair<std::string, fs::path>>& sources) {
    testing::register_document_sources(*state, knowledge, sources);
  }
  fs::path add_advisor(const std::string& id, const std::string& name) {
    EXPECT_TRUE(change_store(*state, [&](AppStore& store) {
                  AdvisorRecord advisor;
                  advisor.id = id;
                  advisor.name = name;
                  store_list<AdvisorRecord>(store).push_back(advisor);
                  return true;
                }).ok());
    return advisor_knowledge_dir(*state, id).value();
  }
  std::vector<std::string> column(const std::string& sql) {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    auto stmt = prepare_statement(db, sql).value();
    std::vector<std::string> out;
    while (stmt.step().value()) out.push_back(stmt.is_null(0) ? "NULL" : stmt.text(0).value());
    return out;
  }
  int64_t count(const std::string& table) {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    return query_count(db, ("SELECT COUNT(*) FROM " + table).c_str()).value();
  }
  std::vector<std::string> knowledge_events() {
    std::vector<std::string> out;
    for (const std::string& name : sink->names())
      if (name.starts_with("knowledge:")) out.push_back(name);
    return out;
  }
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path root;
  fs::path knowledge;
};

TEST_F(IndexerRunsTest, AnEmptyWorkspaceStillReplacesEverythingAndAnnouncesIt) {
  start();
  // Leftovers of an earlier run.
  DocumentBlockRecord block;
  block.block_id = "old:a.md#0";
  block.document_id = "old:a.md";
  block.source_id = "old";
  block.text = "old words";
  ASSERT_TRUE(replace_all_document_blocks(*state, {block}).ok());
  ASSERT_TRUE(write_citation_anchors(*state, build_citation_anchors({block})).ok());
  KnowledgeCatalogSummary item;
  item.item_id = "old";
  item.kind = "document-source";
  ASSERT_TRUE(replace_knowledge_catalog(*state, {item}, {{"/old", "old", "h", 1, 1, "asset"}}).ok());
  ASSERT_EQ(count("knowledge_citation_anchors"), 1);

  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  for (const char* table : {"knowledge_items", "knowledge_files", "knowledge_canonical_documents",
                            "knowledge_document_blocks", "knowledge_citation_anchors"})
    EXPECT_EQ(count(table), 0) << table;
  EXPECT_EQ(knowledge_events(), (std::vector<std::string>{"knowledge:catalog-updated", "knowledge:changed"}));
  Json updated = sink->named("knowledge:catalog-updated")[0].payload();
  ASSERT_TRUE(updated.is_string());
  EXPECT_EQ(sink->named("knowledge:changed")[0].payload(), Json({{"at", updated}}));
  auto last = state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.last_indexed_at; }).value();
  EXPECT_EQ(last, updated.get<std::string>());
}

// A run that replaces everything changes the documents, blocks, mirror and
// anchors together: when the anchors cannot be written, what a reader sees
// is the index as it was, not new documents and blocks beside old anchors.
TEST_F(IndexerRunsTest, AFullRunWhoseAnchorsCannotBeWrittenLeavesTheWholeIndexAsItWas) {
  start();
  const fs::path source = env.root() / "docs";
  write_file(source / "a.md", "# Alpha\n\nFirst words of alpha.\n\nMore of alpha.\n");
  write_file(source / "b.md", "# Beta\n\nBeta stays as it is.\n");
  register_sources({{"docs", source}});
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  // Parses stored without the current versions: the next strict run replaces everything.
  ASSERT_FALSE(canonical_cache_versions_current(*state).value());
  auto snapshot = [&] {
    std::vector<std::string> rows;
    for (const char* sql :
         {"SELECT document_id || '|' || content_hash FROM knowledge_canonical_documents ORDER BY document_id",
          "SELECT block_id || '|' || text FROM knowledge_document_blocks ORDER BY block_id",
          "SELECT block_id || '|' || text FROM knowledge_document_blocks_fts ORDER BY block_id",
          "SELECT anchor_id || '|' || quote_text FROM knowledge_citation_anchors ORDER BY anchor_id"})
      for (std::string& row : column(sql)) rows.push_back(std::move(row));
    return rows;
  };
  const std::vector<std::string> before = snapshot();
  ASSERT_FALSE(before.empty());

  write_file(source / "a.md", "# Alpha\n\nAlpha was written again with other words.\n");
  {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse_anchors BEFORE INSERT ON knowledge_citation_anchors "
                        "BEGIN SELECT RAISE(ABORT, 'anchors refused'); END")
                    .ok());
  }
  Status failed = rebuild_knowledge_index(*state, true);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("anchors refused"), std::string::npos) << failed.error();
  EXPECT_EQ(snapshot(), before);

  {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec("DROP TRIGGER refuse_anchors").ok());
  }
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  EXPECT_EQ(column(
                "SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks_fts WHERE knowledge_document_blocks_fts "
                "MATCH 'written' AND block_id LIKE 'docs:a.md#%'"),
            std::vector<std::string>{"1"});
  EXPECT_FALSE(
      column("SELECT anchor_id FROM knowledge_citation_anchors WHERE quote_text LIKE '%written again%'").empty());
}

TEST_F(IndexerRunsTest, AFullRebuildIndexesNotesSourcesAndAdvisors) {
  start();
  const fs::path source = env.root() / "laws";
  write_file(source / "a.md", "# 标题\n\n第一条 内容。\n");
  write_png(source / "scan.png", 20, 10);  // small: a metadata-only manifest, no request
  register_sources({{"s1", source}, {"gone", env.root() / "gone"}});
  const fs::path advisor_dir = add_advisor("adv1", "Ada");
  write_file(advisor_dir / "notes.txt", "advisor knowledge");
  const fs::path note_dir = knowledge / "redbook" / "n1";
  write_png(note_dir / "images" / "1.png", 10, 10);
  write_file(note_dir / "meta.json", R"({"id":"n1","title":"Note","createdAt":"5","images":[")" +
                                         (note_dir / "images" / "1.png").string() + R"("]})");

  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  EXPECT_EQ(column("SELECT document_id FROM knowledge_canonical_documents ORDER BY document_id"),
            (std::vector<std::string>{"advisor:adv1:notes.txt", "n1:1.png", "s1:a.md", "s1:scan.png"}));
  EXPECT_EQ(column("SELECT DISTINCT source_name FROM knowledge_document_blocks ORDER BY source_name"),
            (std::vector<std::string>{"Ada", "Note", "Source s1"}));
  EXPECT_GT(count("knowledge_citation_anchors"), 0);
  EXPECT_EQ(column("SELECT status FROM knowledge_visual_units ORDER BY unit_id"),
            (std::vector<std::string>{"metadata_only", "metadata_only"}));
  // Items: the note, both sources (the gone one with its placeholder); no advisor item.
  EXPECT_EQ(column("SELECT item_id FROM knowledge_items ORDER BY item_id"),
            (std::vector<std::string>{"gone", "n1", "s1"}));
  EXPECT_EQ(column("SELECT CAST(size_bytes AS TEXT) FROM knowledge_files WHERE item_id = 'gone'"),
            std::vector<std::string>{"1"});
  auto visual = sink->named("knowledge:file-index-updated");
  ASSERT_EQ(visual.size(), 2u);  // the note's picture, then the source with one picture
  EXPECT_EQ(visual[0].payload()["kind"], "visual_index");
  EXPECT_EQ(visual[0].payload()["updated"], 1);
  EXPECT_EQ(knowledge_events().back(), "knowledge:changed");

  // The source's root goes: its item stays, its rows, blocks and anchors go.
  fs::remove_all(source);
  sink->clear();
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  EXPECT_EQ(column("SELECT document_id FROM knowledge_canonical_documents ORDER BY document_id"),
            (std::vector<std::string>{"advisor:adv1:notes.txt", "n1:1.png"}));
  EXPECT_TRUE(column("SELECT block_id FROM knowledge_document_blocks WHERE source_id = 's1'").empty());
  EXPECT_TRUE(column("SELECT anchor_id FROM knowledge_citation_anchors WHERE source_id = 's1'").empty());
  EXPECT_EQ(column("SELECT item_id FROM knowledge_items ORDER BY item_id"),
            (std::vector<std::string>{"gone", "n1", "s1"}));

  // The block and anchor rebuild reads no file: from the stored rows alone.
  const int64_t blocks = count("knowledge_document_blocks");
  const int64_t anchors = count("knowledge_citation_anchors");
  ASSERT_TRUE(delete_document_blocks(*state, {"advisor:adv1:notes.txt", "n1:1.png"}).ok());
  sink->clear();
  ASSERT_TRUE(rebuild_document_blocks(*state, std::nullopt).ok());
  EXPECT_EQ(count("knowledge_document_blocks"), blocks);
  EXPECT_EQ(count("knowledge_citation_anchors"), anchors);
  EXPECT_EQ(column("SELECT DISTINCT source_name FROM knowledge_document_blocks ORDER BY source_name"),
            (std::vector<std::string>{"Ada", "n1"}));  // a note's rows know their item only by id
  EXPECT_EQ(knowledge_events(), (std::vector<std::string>{"knowledge:catalog-updated", "knowledge:changed"}));
  // A source without rows: its blocks and anchors become none, the others stay.
  ASSERT_TRUE(rebuild_document_blocks(*state, std::string("nothing")).ok());
  EXPECT_EQ(count("knowledge_document_blocks"), blocks);
  ASSERT_TRUE(rebuild_document_blocks(*state, std::string("advisor:adv1")).ok());
  EXPECT_EQ(column("SELECT DISTINCT source_id FROM knowledge_document_blocks ORDER BY source_id"),
            (std::vector<std::string>{"advisor:adv1", "n1"}));

  // A stored row that is not a document fails the rebuild with the parser's text.
  {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec("UPDATE knowledge_canonical_documents SET canonical_json = '{broken' "
                        "WHERE document_id = 'advisor:adv1:notes.txt'")
                    .ok());
  }
  Status broken = rebuild_document_blocks(*state, std::nullopt);
  ASSERT_FALSE(broken.ok());
  EXPECT_FALSE(broken.error().empty());
}

// A full run stages each anchor's own fields and takes the rest from its
// block: the anchors it stores are, column for column and in order, those the
// anchor writer stores for the same blocks.
TEST_F(IndexerRunsTest, AFullRebuildStoresTheAnchorsOfItsBlocks) {
  start();
  const fs::path source = env.root() / "mixed";
  write_file(source / "guide.md",
             "# 指南\n\n## Part one\n\nFirst line. Second line!\nThird; fourth?\n\n"
             "## 第二部分\n\n第一条 内容。第二条 内容！\n");
  write_file(source / "notes.txt", "plain notes\nwith several lines\n\nand a paragraph. " + std::string(700, 'x'));
  write_file(source / "sub" / "table.csv", "name,value\nalpha,1\nbeta,2\n");
  register_sources({{"s1", source}});
  const fs::path advisor_dir = add_advisor("adv1", "Ada");
  write_file(advisor_dir / "advice.md", "Advice one.\nAdvice two.\n");
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  const std::string dump = "SELECT " +
                           std::string(
                               "quote(anchor_id) || '|' || quote(block_id) || '|' || quote(document_id) || '|' || "
                               "quote(source_id) || '|' || quote(source_name) || '|' || quote(root_path) || '|' || "
                               "quote(absolute_path) || '|' || quote(relative_path) || '|' || quote(file_extension) || "
                               "'|' || quote(title) || '|' || quote(language) || '|' || quote(page) || '|' || "
                               "quote(block_type) || '|' || quote(section_path_json) || '|' || quote(char_start) || "
                               "'|' || quote(char_end) || '|' || quote(line_start) || '|' || quote(line_end) || '|' || "
                               "quote(quote_text) || '|' || quote(normalized_quote_text) || '|' || quote(updated_at)") +
                           " FROM knowledge_citation_anchors ORDER BY rowid";
  const std::vector<std::string> stored = column(dump);
  ASSERT_GT(stored.size(), 8u);
  std::vector<DocumentBlockRecord> blocks;
  {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    auto rows = prepare_statement(db, "SELECT " KNOWLEDGE_BLOCK_FULL_COLUMNS
                                      " FROM knowledge_document_blocks "
                                      "ORDER BY rowid")
                    .value();
    while (rows.step().value()) blocks.push_back(document_block_from_row(rows).value());
  }
  ASSERT_TRUE(write_citation_anchors(*state, build_citation_anchors(blocks)).ok());
  EXPECT_EQ(column(dump), stored);
}

TEST_F(IndexerRunsTest, TheBackfillCleansRepairsAndOtherwiseStaysQuiet) {
  start();  // no vision model
  const fs::path source = env.root() / "pictures";
  write_png(source / "a.png", 10, 10);
  write_png(source / "b.png", 12, 12);
  register_sources({{"s1", source}});
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  ASSERT_EQ(count("knowledge_visual_units"), 2);

  // Nothing stale, nothing missing, no model: no event and no write.
  const std::vector<std::string> before = column("SELECT block_id || updated_at FROM knowledge_document_blocks");
  sink->clear();
  ASSERT_TRUE(run_visual_backfill(*state).ok());
  EXPECT_TRUE(knowledge_events().empty());
  EXPECT_EQ(column("SELECT block_id || updated_at FROM knowledge_document_blocks"), before);

  // Missing blocks come back from the stored manifest.
  ASSERT_TRUE(delete_document_blocks(*state, {"s1:b.png"}).ok());
  sink->clear();
  ASSERT_TRUE(run_visual_backfill(*state).ok());
  EXPECT_EQ(knowledge_events(), (std::vector<std::string>{"knowledge:file-index-updated", "knowledge:catalog-updated",
                                                          "knowledge:changed"}));
  Json repaired = sink->named("knowledge:file-index-updated")[0].payload();
  EXPECT_EQ(repaired["kind"], "visual_index_blocks");
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks WHERE document_id = 's1:b.png'")[0],
            std::to_string(repaired["updated"].get<int64_t>()));

  // A picture deleted: its document, units, evidence, blocks and anchors go,
  // without any vision model.
  fs::remove(source / "a.png");
  sink->clear();
  ASSERT_TRUE(run_visual_backfill(*state).ok());
  EXPECT_EQ(column("SELECT document_id FROM knowledge_canonical_documents"), std::vector<std::string>{"s1:b.png"});
  EXPECT_TRUE(column("SELECT unit_id FROM knowledge_visual_units WHERE document_id = 's1:a.png'").empty());
  EXPECT_TRUE(column("SELECT block_id FROM knowledge_document_blocks WHERE document_id = 's1:a.png'").empty());
  EXPECT_TRUE(column("SELECT anchor_id FROM knowledge_citation_anchors WHERE document_id = 's1:a.png'").empty());
  EXPECT_EQ(knowledge_events(), (std::vector<std::string>{"knowledge:catalog-updated", "knowledge:changed"}));
}

// A picture of a source exchanged for a link (the source may lie in the
// workspace, where the agent's commands write) is gone for the backfill,
// whatever the link leads to; a source whose root the person reaches through
// a link of their own keeps its pictures.
TEST_F(IndexerRunsTest, APictureExchangedForALinkCountsAsGone) {
  start();  // no vision model
  const fs::path pictures = env.root() / "pictures";
  write_png(pictures / "a.png", 10, 10);
  write_png(pictures / "b.png", 12, 12);
  const fs::path linked_root = env.root() / "linked";
  const fs::path theirs = env.home() / "Private";
  write_png(theirs / "c.png", 14, 14);
  write_png(env.root() / "kept" / "c.png", 14, 14);
  fs::create_directory_symlink(env.root() / "kept", linked_root);
  register_sources({{"s1", pictures}, {"s2", linked_root}});
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  ASSERT_EQ(column("SELECT document_id FROM knowledge_canonical_documents ORDER BY document_id"),
            (std::vector<std::string>{"s1:a.png", "s1:b.png", "s2:c.png"}));

  write_png(theirs / "b.png", 12, 12);
  fs::remove(pictures / "b.png");
  fs::create_symlink(theirs / "b.png", pictures / "b.png");
  ASSERT_TRUE(run_visual_backfill(*state).ok());
  EXPECT_EQ(column("SELECT document_id FROM knowledge_canonical_documents ORDER BY document_id"),
            (std::vector<std::string>{"s1:a.png", "s2:c.png"}));
  EXPECT_TRUE(column("SELECT block_id FROM knowledge_document_blocks WHERE document_id = 's1:b.png'").empty());
}

// Reads the index state's progress whenever a visual update is announced.
class ProgressSink : public EventSink {
 public:
  explicit ProgressSink(AppState& state) : state_(state) {}
  void emit(std::string_view event, const std::string&) override {
    if (event != "knowledge:file-index-updated") return;
    auto progress =
        state_.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.rebuild_progress; }).value();
    std::lock_guard lock(mutex_);
    seen_.push_back(progress.value_or(-1));
  }
  std::vector<double> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  AppState& state_;
  std::mutex mutex_;
  std::vector<double> seen_;
};

TEST_F(IndexerRunsTest, TheBackfillReindexesWithProgressWhenPicturesAreNew) {
  start(Json{{"visual_index_endpoint", "http://127.0.0.1:9/v1"}, {"visual_index_model", "vision"}});
  std::vector<std::pair<std::string, fs::path>> sources;
  for (int i = 1; i <= 4; ++i) {
    const fs::path folder = env.root() / ("pictures" + std::to_string(i));
    write_png(folder / "tiny.png", 8 + i, 8);  // below the size threshold: no request
    sources.push_back({"s" + std::to_string(i), folder});
  }
  register_sources(sources);
  ASSERT_TRUE(has_pending_visual_work(*state).value());
  auto progress = std::make_shared<ProgressSink>(*state);
  set_event_sink(progress);
  ASSERT_TRUE(state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { f.rebuild_progress = 0.05; }).ok());
  ASSERT_TRUE(run_visual_backfill(*state).ok());
  const double final_progress =
      state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.rebuild_progress; }).value().value();
  set_event_sink(nullptr);
  // Each call's update comes before its progress step.
  std::vector<double> seen = progress->seen();
  ASSERT_EQ(seen.size(), 4u);
  const double expected[] = {0.05, 0.275, 0.5, 0.725};
  for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(seen[i], expected[i]) << i;
  EXPECT_DOUBLE_EQ(final_progress, 0.95);
  EXPECT_EQ(count("knowledge_canonical_documents"), 4);  // stored at once by the file indexing
  EXPECT_FALSE(has_pending_visual_work(*state).value());
}

TEST_F(IndexerRunsTest, AFailedVisionRequestCountsOnceInAFullRebuild) {
  testing::FakeProvider vision;
  vision.script({testing::FakeReply::error(500, R"({"error":{"message":"vision backend down"}})")});
  start(Json{{"visual_index_endpoint", vision.base_url()}, {"visual_index_model", "vision"}});
  const fs::path source = env.root() / "pictures";
  write_png(source / "wide.png", 200, 100);
  register_sources({{"s1", source}});
  const int64_t before = now_millis();
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  EXPECT_EQ(vision.request_count(), 1u);
  EXPECT_EQ(column("SELECT status || ':' || retry_count FROM knowledge_visual_units"),
            std::vector<std::string>{"failed:1"});
  const int64_t next = std::stoll(column("SELECT next_retry_at FROM knowledge_visual_units")[0]);
  EXPECT_GE(next, before + visual_retry_delay_ms(1));
  EXPECT_LT(next, before + visual_retry_delay_ms(2));
}

}  // namespace
}  // namespace zarvo
