// The file index dashboard on a real catalog database: lanes and statuses of
// an empty index and of a building one, a document source with an index
// error, failed visual units waiting or due, the workspace scope's counts,
// sources that belong to no scope, advisors, the candidate cache and its
// walks (link cycles too), the scope order and the JSON's member order; a
// scope's files counted alike in every lane, and why a visual lane waits.
#include "knowledge_index/file_index_dashboard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "helpers/time_ids.h"
#include "knowledge_index/schema.h"
#include "records/advisor_record.h"
#include "support/document_sources.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLaneIds = {"discovery",       "canonical_parse", "text_index",
                                           "citation_anchor", "visual_index",    "retry_queue"};

class FileIndexDashboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  }

  SqliteConnection db() { return ensure_and_open_knowledge_catalog(*state).value(); }

  void sql(const std::string& text, std::vector<std::optional<std::string>> values = {}) {
    SqliteConnection c = db();
    auto stmt = prepare_statement(c, text);
    ASSERT_TRUE(stmt.ok()) << stmt.error();
    for (size_t i = 0; i < values.size(); ++i) stmt->bind(int(i + 1), values[i]);
    Status ran = stmt->run();
    ASSERT_TRUE(ran.ok()) << ran.error() << " in " << text;
  }

  void add_item(const std::string& id, const std::string& kind, const std::string& title, int64_t file_count,
                std::optional<std::string> status = std::nullopt, std::optional<std::string> root = std::nullopt,
                const std::string& updated_at = "1700000000000") {
    sql("INSERT INTO knowledge_items (item_id, workspace_id, kind, title, file_count, status, root_path, updated_at) "
        "VALUES (?1, 'default', ?2, ?3, ?4, ?5, ?6, ?7)",
        {id, kind, title, std::to_string(file_count), status, root, updated_at});
  }
  void add_file(const std::string& path, const std::string& item) {
    sql("INSERT INTO knowledge_files (file_path, item_id, size_bytes, mtime_ms, content_hash, role) "
        "VALUES (?1, ?2, 1, 1, 'h', 'content')",
        {path, item});
  }
  void add_document(const std::string& source, const std::string& id) {
    sql("INSERT INTO knowledge_canonical_documents (document_id, source_id, absolute_path, relative_path, "
        "source_type, content_hash, parser_name, parser_version, canonical_json) "
        "VALUES (?1, ?2, '/x', 'x', 'text', 'h', 'p', 'v', '{}')",
        {id, source});
  }
  void add_block(const std::string& source, const std::string& document, const std::string& block) {
    sql("INSERT INTO knowledge_document_blocks (block_id, document_id, source_id, root_path, absolute_path, "
        "relative_path, block_index, line_start, line_end, text, normalized_text) "
        "VALUES (?1, ?2, ?3, '/', '/x', 'x', 0, 1, 1, 't', 't')",
        {block, document, source});
  }
  // The anchor names another source: the block's source counts.
  void add_anchor(const std::string& block, const std::string& anchor) {
    sql("INSERT INTO knowledge_citation_anchors (anchor_id, block_id, document_id, source_id, root_path, "
        "absolute_path, relative_path, char_start, char_end, line_start, line_end, quote_text, "
        "normalized_quote_text) VALUES (?1, ?2, 'd', 'elsewhere', '/', '/x', 'x', 0, 1, 1, 1, 'q', 'q')",
        {anchor, block});
  }
  void add_unit(const std::string& source, const std::string& id, const std::string& status,
                std::optional<std::string> next_retry_at = std::nullopt,
                std::optional<std::string> last_attempted_at = std::nullopt) {
    sql("INSERT INTO knowledge_visual_units (unit_id, document_id, source_document_id, source_id, relative_path, "
        "absolute_path, unit_kind, status, next_retry_at, last_attempted_at) "
        "VALUES (?1, 'd', 'd', ?2, 'x.png', '/x.png', 'image', ?3, ?4, ?5)",
        {id, source, status, next_retry_at, last_attempted_at});
  }
  void add_advisor(const std::string& id, const std::string& name, int knowledge_files) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                  AdvisorRecord advisor;
                  advisor.id = id;
                  advisor.name = name;
                  advisor.knowledge_files.assign(knowledge_files, "file.md");
                  advisor.updated_at = "1700000000500";
                  store_list<AdvisorRecord>(store).push_back(advisor);
                  return true;
                }).ok());
  }
  void set_building(bool building, std::optional<std::string> last = std::nullopt) {
    ASSERT_TRUE(state->knowledge_index_jobs
                    .with([&](KnowledgeIndexJobFlags& f) {
                      f.is_building = building;
                      f.last_indexed_at = last;
                    })
                    .ok());
  }
  std::optional<std::string> meta(const std::string& key) {
    SqliteConnection c = db();
    auto stmt = prepare_statement(c, "SELECT value FROM knowledge_meta WHERE key = ?1");
    stmt->bind(1, key);
    if (!stmt->step().value_or(false)) return std::nullopt;
    return stmt->text(0).value();
  }
  FileIndexDashboard build() {
    auto built = build_file_index_dashboard(*state);
    EXPECT_TRUE(built.ok()) << built.error();
    return built.ok() ? *built : FileIndexDashboard{};
  }
  static const FileIndexScopeStatus& scope(const FileIndexDashboard& d, const std::string& id) {
    for (const auto& s : d.scopes)
      if (s.scope_id == id) return s;
    ADD_FAILURE() << "no scope " << id;
    static FileIndexScopeStatus none;
    return none;
  }
  static std::vector<std::string> statuses(const std::vector<FileIndexLaneStatus>& lanes) {
    std::vector<std::string> out;
    for (const auto& l : lanes) out.push_back(l.status);
    return out;
  }
  fs::path knowledge_dir() { return workspace_root(*state).value() / "knowledge"; }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(FileIndexDashboardTest, AnEmptyIndexIsOneDoneWorkspaceScopeAndIdle) {
  FileIndexDashboard d = build();
  ASSERT_EQ(d.scopes.size(), 1u);
  const FileIndexScopeStatus& ws = d.scopes[0];
  EXPECT_EQ(ws.scope_id, "workspace");
  EXPECT_EQ(ws.name, "全局知识库");
  EXPECT_EQ(ws.scope_type, "workspace");
  EXPECT_EQ(ws.file_count, 0);
  EXPECT_EQ(ws.status, "done");
  ASSERT_EQ(ws.lanes.size(), 6u);
  const std::vector<std::string> labels = {"文件发现", "内容解析", "文本索引", "引用锚点", "视觉索引", "失败重试"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(ws.lanes[i].lane, kLaneIds[i]);
    EXPECT_EQ(ws.lanes[i].label, labels[i]);
    EXPECT_EQ(ws.lanes[i].status, "done");
    EXPECT_EQ(ws.lanes[i].done + ws.lanes[i].total + ws.lanes[i].failed, 0);
    EXPECT_EQ(d.lanes[i].lane, kLaneIds[i]);
    EXPECT_EQ(d.lanes[i].status, "done");
  }
  EXPECT_EQ(d.overall.status, "idle");
  EXPECT_EQ(d.overall.indexed_files, 0);
  EXPECT_EQ(d.overall.total_files, 0);
  EXPECT_FALSE(d.overall.last_indexed_at);
  // The walk of the empty note folders was stored as "0".
  EXPECT_EQ(meta("visual-candidates:workspace"), "0");

  // Members in their declared order, absent texts as null.
  const std::string text = json_compact_text(file_index_dashboard_json(d));
  EXPECT_EQ(text.rfind("{\"overall\":{\"status\":\"idle\",\"indexedFiles\":0,\"totalFiles\":0,\"failedFiles\":0,"
                       "\"lastIndexedAt\":null},\"lanes\":[{\"lane\":\"discovery\",\"label\":\"文件发现\","
                       "\"status\":\"done\",\"done\":0,\"total\":0,\"failed\":0,\"metadataOnly\":0,"
                       "\"lastUpdatedAt\":null,\"nextRetryAt\":null},",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\"scopes\":[{\"scopeId\":\"workspace\",\"name\":\"全局知识库\",\"scopeType\":\"workspace\","
                      "\"ownerId\":null,\"ownerName\":null,\"fileCount\":0,\"status\":\"done\",\"failedCount\":0,"
                      "\"lanes\":[{\"lane\":\"discovery\""),
            std::string::npos)
      << text;
}

TEST_F(FileIndexDashboardTest, BuildingShowsIndexingScopesAndPendingOverallLanes) {
  add_item("src-a", "document-source", "Alpha", 3, std::string("indexing"), std::string("/nowhere"));
  add_document("src-a", "src-a:1");
  add_block("src-a", "src-a:1", "b1");
  add_block("src-a", "src-a:1", "b2");
  add_anchor("b1", "a1");
  set_building(true, std::string("1700000000123"));
  FileIndexDashboard d = build();
  EXPECT_EQ(d.overall.status, "indexing");
  EXPECT_EQ(d.overall.last_indexed_at, "1700000000123");
  const FileIndexScopeStatus& s = scope(d, "src-a");
  EXPECT_EQ(s.status, "indexing");
  EXPECT_EQ(s.failed_count, 0);  // "indexing" is no error
  EXPECT_EQ(statuses(s.lanes), (std::vector<std::string>{"done", "indexing", "done", "indexing", "done", "done"}));
  EXPECT_EQ(s.lanes[1].done, 1);
  EXPECT_EQ(s.lanes[1].total, 3);
  EXPECT_EQ(s.lanes[3].done, 1);
  EXPECT_EQ(s.lanes[3].total, 2);
  EXPECT_EQ(s.lanes[0].last_updated_at, "1700000000000");
  EXPECT_EQ(d.scopes.front().scope_id, "src-a");  // "indexing" before "done"
  EXPECT_EQ(statuses(d.lanes), (std::vector<std::string>{"done", "pending", "done", "pending", "done", "done"}));
  EXPECT_EQ(d.lanes[1].last_updated_at, "1700000000123");

  set_building(false);
  d = build();
  EXPECT_EQ(scope(d, "src-a").status, "pending");
  EXPECT_EQ(d.overall.status, "pending");
  EXPECT_EQ(d.overall.indexed_files, 1);
  EXPECT_EQ(d.overall.total_files, 3);
}

TEST_F(FileIndexDashboardTest, ADocumentSourceStatusCountsAsAFailureUnlessIndexingOrBlank) {
  struct Case {
    std::optional<std::string> status;
    int64_t failed;
  };
  const Case cases[] = {{std::string("读取失败: permission denied"), 1},
                        {std::string("indexing"), 0},
                        {std::string("  \t"), 0},
                        {std::nullopt, 0}};
  for (const Case& c : cases) {
    sql("DELETE FROM knowledge_items");
    add_item("src-b", "document-source", "Beta", 1, c.status, std::string("/nowhere"));
    add_item("src-a", "document-source", "Alpha", 1, std::nullopt, std::string("/nowhere"));
    add_document("src-b", "doc-b-" + std::to_string(c.failed) + c.status.value_or("null"));
    FileIndexDashboard d = build();
    const FileIndexScopeStatus& s = scope(d, "src-b");
    SCOPED_TRACE(c.status.value_or("<null>"));
    EXPECT_EQ(s.failed_count, c.failed);
    EXPECT_EQ(s.lanes[1].failed, c.failed);
    EXPECT_EQ(s.lanes[1].status, c.failed ? "partial_failed" : "done");
    EXPECT_EQ(s.status, c.failed ? "partial_failed" : "pending");  // no text blocks yet
    EXPECT_EQ(d.overall.failed_files, c.failed);
    EXPECT_EQ(d.overall.status, c.failed ? "partial_failed" : "pending");  // Alpha has no document
    if (c.failed) {
      EXPECT_EQ(d.scopes.front().scope_id, "src-b");
    }
    sql("DELETE FROM knowledge_canonical_documents");
  }
  // Failures outrank building for the scope, not for the whole index.
  sql("DELETE FROM knowledge_items");
  add_item("src-b", "document-source", "Beta", 1, std::string("broken"), std::string("/nowhere"));
  set_building(true);
  FileIndexDashboard d = build();
  EXPECT_EQ(scope(d, "src-b").status, "partial_failed");
  EXPECT_EQ(d.overall.status, "indexing");
}

TEST_F(FileIndexDashboardTest, FailedVisualUnitsWaitUntilTheirRetryTimeThenArePending) {
  add_item("src-v", "document-source", "Visual", 2, std::nullopt, std::string("/nowhere"));
  add_document("src-v", "v:1");
  add_document("src-v", "v:2");
  add_block("src-v", "v:1", "vb1");
  add_block("src-v", "v:2", "vb2");
  add_anchor("vb1", "va1");
  add_anchor("vb2", "va2");
  add_unit("src-v", "u1", "indexed", std::nullopt, std::string("1700000000001"));
  add_unit("src-v", "u2", "metadata_only", std::nullopt, std::string("1700000000009"));
  const std::string later = std::to_string(now_millis() + 3600 * 1000);
  const std::string even_later = std::to_string(now_millis() + 7200 * 1000);
  add_unit("src-v", "u3", "failed", later, std::string("1700000000005"));
  add_unit("src-v", "u4", "failed", even_later);
  FileIndexDashboard d = build();
  const FileIndexScopeStatus& s = scope(d, "src-v");
  EXPECT_EQ(statuses(s.lanes), (std::vector<std::string>{"done", "done", "done", "done", "waiting", "waiting"}));
  EXPECT_EQ(s.status, "done");
  EXPECT_EQ(s.failed_count, 0);
  const FileIndexLaneStatus& visual = s.lanes[4];
  EXPECT_EQ(visual.done, 1);
  EXPECT_EQ(visual.total, 4);
  EXPECT_EQ(visual.failed, 2);
  EXPECT_EQ(visual.metadata_only, 1);
  EXPECT_EQ(visual.last_updated_at, "1700000000009");
  EXPECT_EQ(visual.next_retry_at, later);
  EXPECT_EQ(s.lanes[5].done, 0);
  EXPECT_EQ(s.lanes[5].total, 2);
  EXPECT_EQ(s.lanes[5].next_retry_at, later);
  EXPECT_EQ(s.lanes[0].metadata_only + s.lanes[5].metadata_only, 0);
  EXPECT_FALSE(s.lanes[1].next_retry_at);
  EXPECT_EQ(d.lanes[4].status, "waiting");
  EXPECT_EQ(d.lanes[4].next_retry_at, later);
  EXPECT_EQ(d.lanes[5].status, "waiting");

  // One unit whose time has passed, one without a retry time: both due.
  sql("UPDATE knowledge_visual_units SET next_retry_at = '1' WHERE unit_id = 'u3'");
  sql("UPDATE knowledge_visual_units SET next_retry_at = NULL WHERE unit_id = 'u4'");
  d = build();
  const FileIndexScopeStatus& due = scope(d, "src-v");
  EXPECT_EQ(due.lanes[4].status, "pending");
  EXPECT_EQ(due.lanes[5].status, "pending");
  EXPECT_EQ(due.lanes[5].done, 2);
  EXPECT_EQ(due.lanes[5].next_retry_at, "1");
  EXPECT_EQ(due.status, "pending");
  set_building(true);
  EXPECT_EQ(scope(build(), "src-v").status, "indexing");
}

TEST_F(FileIndexDashboardTest, WorkspaceCountsSourcesOfNoScopeButNeverMediaOrFormerAdvisors) {
  add_item("note-1", "redbook-note", "n1", 2, std::nullopt, std::nullopt, "1700000000100");
  add_item("note-2", "youtube-video", "n2", 1, std::nullopt, std::nullopt, "1700000000200");
  add_item("src-d", "document-source", "Docs", 1, std::nullopt, std::string("/nowhere"), "1700000000900");
  add_file("/k/n1/content.md", "note-1");
  add_file("/k/n1/meta.json", "note-1");
  add_file("/k/n2/meta.json", "note-2");
  add_file("/docs/a.md", "src-d");
  add_document("note-1", "note-1:content.md");  // a note's own source id: the workspace's
  add_block("note-1", "note-1:content.md", "nb1");
  add_unit("note-1", "nu1", "indexed");
  add_unit("media:asset-1", "mu1", "failed");
  add_unit("advisor:gone", "gu1", "failed");
  add_document("advisor:gone", "gone:1");
  add_document("src-d", "src-d:a.md");
  FileIndexDashboard d = build();
  ASSERT_EQ(d.scopes.size(), 2u);
  const FileIndexScopeStatus& ws = scope(d, "workspace");
  EXPECT_EQ(ws.file_count, 3);  // the workspace's file rows; one visual unit
  EXPECT_EQ(ws.lanes[0].last_updated_at, "1700000000200");
  // Always 0 of 0: the workspace's files count as indexed through its file rows.
  EXPECT_EQ(ws.lanes[1].done, 0);
  EXPECT_EQ(ws.lanes[1].total, 0);
  EXPECT_EQ(ws.lanes[1].status, "done");
  EXPECT_EQ(ws.lanes[2].done, 1);
  EXPECT_EQ(ws.lanes[2].total, 1);
  EXPECT_EQ(ws.lanes[4].done, 1);
  EXPECT_EQ(ws.lanes[4].total, 1);
  EXPECT_EQ(ws.lanes[5].total, 0);  // neither the media unit nor the former advisor's
  EXPECT_EQ(d.lanes[5].total, 0);
  EXPECT_EQ(d.lanes[4].total, 1);
  EXPECT_EQ(d.overall.total_files, 4);
  EXPECT_EQ(d.overall.indexed_files, 4);  // 3 workspace files + 1 parsed document, capped at 4
  EXPECT_EQ(d.overall.status, "idle");
  EXPECT_EQ(d.lanes[1].total, 1);  // only the document source's
}

TEST_F(FileIndexDashboardTest, AdvisorScopesCountTheirFolderAndUnits) {
  add_advisor("adv-1", "Lin", 1);
  add_advisor("adv-2", "Mo", 5);
  const fs::path folder = advisor_knowledge_dir(*state, "adv-1").value();
  testing::write_file(folder / "a.png", "p");
  testing::write_file(folder / "sub" / "b.PDF", "p");
  testing::write_file(folder / "sub" / "c.md", "t");
  fs::remove_all(advisor_knowledge_dir(*state, "adv-2").value());
  add_unit("advisor:adv-2", "au1", "indexed");
  add_unit("advisor:adv-2", "au2", "metadata_only");
  FileIndexDashboard d = build();
  EXPECT_TRUE(fs::is_directory(advisor_knowledge_dir(*state, "adv-2").value()));  // made again
  const FileIndexScopeStatus& lin = scope(d, "advisor:adv-1");
  EXPECT_EQ(lin.name, "Lin 知识库");
  EXPECT_EQ(lin.scope_type, "advisor");
  EXPECT_EQ(lin.owner_id, "adv-1");
  EXPECT_EQ(lin.owner_name, "Lin");
  EXPECT_EQ(lin.file_count, 2);  // two candidates outnumber its one knowledge file
  EXPECT_EQ(lin.lanes[0].last_updated_at, "1700000000500");
  EXPECT_EQ(lin.lanes[1].total, 2);
  EXPECT_EQ(lin.lanes[4].total, 2);
  EXPECT_EQ(lin.lanes[4].done, 0);
  EXPECT_EQ(lin.status, "pending");
  EXPECT_EQ(meta("visual-candidates:advisor:adv-1"), "2");
  const FileIndexScopeStatus& mo = scope(d, "advisor:adv-2");
  EXPECT_EQ(mo.file_count, 5);
  EXPECT_EQ(mo.lanes[4].done, 1);
  EXPECT_EQ(mo.lanes[4].total, 2);
  EXPECT_EQ(mo.lanes[4].metadata_only, 1);
  EXPECT_FALSE(meta("visual-candidates:advisor:adv-2"));  // its units spared the walk
  // Both pending: ordered by type then name, after nothing failed.
  EXPECT_EQ(d.scopes[0].scope_id, "advisor:adv-1");
  EXPECT_EQ(d.scopes[1].scope_id, "advisor:adv-2");
}

// A folder that gained files after it was registered: its catalog item still
// counts the files of the registration, its parsed documents the files of
// now. Every lane of the scope and the whole index count the latter.
TEST_F(FileIndexDashboardTest, AScopeCountsEveryFileItParsedInEveryLane) {
  add_item("src-a", "document-source", "Alpha", 5, std::nullopt, std::string("/nowhere"));
  for (int i = 0; i < 12; ++i) add_document("src-a", "src-a:" + std::to_string(i));
  FileIndexDashboard d = build();
  const FileIndexScopeStatus& s = scope(d, "src-a");
  EXPECT_EQ(s.file_count, 12);
  EXPECT_EQ(s.lanes[0].done, 12);
  EXPECT_EQ(s.lanes[0].total, 12);
  EXPECT_EQ(s.lanes[1].done, 12);
  EXPECT_EQ(s.lanes[1].total, 12);
  EXPECT_EQ(d.overall.total_files, 12);
  EXPECT_EQ(d.overall.indexed_files, 12);
  EXPECT_EQ(d.lanes[0].total, 12);
  // A source with fewer parsed files than it lists keeps its own count.
  add_item("src-b", "document-source", "Beta", 3, std::nullopt, std::string("/nowhere"));
  add_document("src-b", "src-b:0");
  d = build();
  EXPECT_EQ(scope(d, "src-b").file_count, 3);
  EXPECT_EQ(scope(d, "src-b").lanes[1].total, 3);
}

// A visual lane whose work stays undone says why: the warning a unit kept
// with its metadata alone was stored with, else that no visual model is
// configured while a candidate has no unit. Nothing when all is done.
TEST_F(FileIndexDashboardTest, AWaitingVisualLaneSaysWhy) {
  const fs::path root = env.root() / "pictures";
  testing::write_file(root / "scan.png", "p");
  add_item("src-p", "document-source", "Pictures", 1, std::nullopt, root.string());
  testing::register_document_sources(*state, knowledge_dir(), {{"src-p", root}});
  add_item("src-m", "document-source", "Metadata", 1, std::nullopt, std::string("/nowhere"));
  add_unit("src-m", "mu1", "metadata_only");
  sql("UPDATE knowledge_visual_units SET manifest_json = ?1 WHERE unit_id = 'mu1'",
      {std::string(R"({"analysis":{"warnings":["image is below visual index size threshold"]}})")});
  add_item("src-d", "document-source", "Done", 1, std::nullopt, std::string("/nowhere"));
  add_unit("src-d", "du1", "indexed");
  FileIndexDashboard d = build();
  EXPECT_EQ(scope(d, "src-p").lanes[4].total, 1);
  EXPECT_EQ(scope(d, "src-p").lanes[4].reason, std::optional<std::string>(kVisualModelMissingReason));
  EXPECT_EQ(scope(d, "src-m").lanes[4].reason,
            std::optional<std::string>("image is below visual index size threshold"));
  EXPECT_FALSE(scope(d, "src-d").lanes[4].reason);
  EXPECT_FALSE(scope(d, "src-d").lanes[1].reason);
  EXPECT_TRUE(d.lanes[4].reason);
  // In the window's answer only where there is one.
  const std::string text = json_compact_text(file_index_dashboard_json(d));
  EXPECT_NE(text.find(R"("reason":"visual index model is not configured")"), std::string::npos) << text;
  EXPECT_EQ(text.find(R"("reason":null)"), std::string::npos) << text;

  // With a visual model configured, a candidate without a unit only waits.
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                Json& settings = store_settings(store);
                settings["visual_index_endpoint"] = "http://127.0.0.1:9/v1";
                settings["visual_index_model"] = "vision";
                return true;
              }).ok());
  d = build();
  EXPECT_FALSE(scope(d, "src-p").lanes[4].reason);
  EXPECT_EQ(scope(d, "src-m").lanes[4].reason,
            std::optional<std::string>("image is below visual index size threshold"));
}

TEST_F(FileIndexDashboardTest, TheCandidateCacheIsWalkedAgainBelowOneAndKeptFromOne) {
  testing::write_file(knowledge_dir() / "redbook" / "n1" / "cover.jpg", "j");
  testing::write_file(knowledge_dir() / "youtube" / "v1" / "thumb.webp", "w");
  testing::write_file(knowledge_dir() / "other" / "x.png", "p");  // not a note folder
  struct Case {
    std::optional<std::string> cached;
    std::string expected;
  };
  const Case cases[] = {{std::nullopt, "2"},
                        {std::string("0"), "2"},
                        {std::string("many"), "2"},
                        {std::string("+5"), "+5"},
                        {std::string("7"), "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cached.value_or("<none>"));
    sql("DELETE FROM knowledge_meta");
    if (c.cached) sql("INSERT INTO knowledge_meta (key, value) VALUES ('visual-candidates:workspace', ?1)", {c.cached});
    FileIndexDashboard d = build();
    EXPECT_EQ(meta("visual-candidates:workspace"), c.expected);
    const int64_t expected_count = c.expected == "+5" ? 5 : std::stoll(c.expected);
    EXPECT_EQ(scope(d, "workspace").lanes[4].total, expected_count);
    EXPECT_EQ(scope(d, "workspace").file_count, expected_count);
  }
  // A source whose root is gone counts 0 and stores it.
  add_item("src-gone", "document-source", "Gone", 0, std::nullopt, (env.home() / "missing").string());
  build();
  EXPECT_EQ(meta("visual-candidates:src-gone"), "0");
}

TEST_F(FileIndexDashboardTest, WalksEndInLinkCyclesAndPassOverBrokenLinks) {
  const fs::path root = env.home() / "cyclic";
  testing::write_file(root / "a.png", "p");
  testing::write_file(root / "deep" / "b.tiff", "t");
  fs::create_directory_symlink(root, root / "deep" / "loop");
  fs::create_directory_symlink(root / "deep", root / "again");
  fs::create_symlink(root / "missing.png", root / "dangling.png");
  EXPECT_EQ(count_visual_candidate_files(root).value(), 2);
  EXPECT_EQ(count_visual_candidate_files(root / "a.png").value(), 1);
  EXPECT_EQ(count_visual_candidate_files(root / "nothing-here").value(), 0);
}

TEST_F(FileIndexDashboardTest, ScopesSortByStatusTypeAndNameInBytes) {
  for (const auto& [id, title] :
       std::vector<std::pair<std::string, std::string>>{{"s-lower", "alpha"}, {"s-upper", "Zeta"}, {"s-mid", "Mid"}})
    add_item(id, "document-source", title, 0, std::nullopt, std::string("/nowhere"));
  add_item("s-failed", "document-source", "zz", 0, std::string("boom"), std::string("/nowhere"));
  add_advisor("adv", "Able", 0);
  FileIndexDashboard d = build();
  std::vector<std::string> order;
  for (const auto& s : d.scopes) order.push_back(s.scope_id);
  EXPECT_EQ(order, (std::vector<std::string>{"s-failed", "advisor:adv", "s-mid", "s-upper", "s-lower", "workspace"}));
}

TEST_F(FileIndexDashboardTest, BrokenLocksEndTheBuildWithTheirTexts) {
  state->knowledge_index_jobs.mark_broken();
  EXPECT_EQ(build_file_index_dashboard(*state).error(), "knowledge index state lock 已损坏");
  auto fresh = testing::make_test_app_state(env, Json::object());
  (void)workspace_root(*fresh);
  fresh->store->mark_broken();
  auto built = build_file_index_dashboard(*fresh);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "状态锁已损坏");
}

}  // namespace
}  // namespace zarvo
