// The item catalog on a real database: the one-transaction replace, deletes,
// the page query's limits, cursors, filters, orders, wander states and
// visual hits.
#include <gtest/gtest.h>

#include "app_state/workspace.h"
#include "knowledge_index/catalog_page.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/schema.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

KnowledgeCatalogSummary item(std::string id, std::string kind, std::string title, std::string updated) {
  KnowledgeCatalogSummary summary;
  summary.item_id = std::move(id);
  summary.kind = std::move(kind);
  summary.title = std::move(title);
  summary.updated_at = std::move(updated);
  summary.created_at = "1";
  return summary;
}

KnowledgeCatalogFile file_of(const std::string& item_id, const std::string& path = "") {
  return {path.empty() ? "/f/" + item_id : path, item_id, "hash", 10, 20, "note"};
}

class CatalogItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  Status replace(const std::vector<KnowledgeCatalogSummary>& items) {
    std::vector<KnowledgeCatalogFile> files;
    for (const auto& i : items) files.push_back(file_of(i.item_id));
    return replace_knowledge_catalog(*state, items, files);
  }
  KnowledgeCatalogPage page(KnowledgeCatalogPageRequest request) {
    auto answer = query_knowledge_catalog_page(*state, request);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : KnowledgeCatalogPage{};
  }
  std::vector<std::string> ids(const KnowledgeCatalogPage& p) {
    std::vector<std::string> out;
    for (const auto& i : p.items) out.push_back(i.item_id);
    return out;
  }
  void exec(const std::string& sql) {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec(sql.c_str()).ok()) << sql;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(CatalogItemsTest, ReplaceKeepsItemsWithFilesAndTheLaterDuplicate) {
  EXPECT_EQ(count_knowledge_items(*state).value(), 0);
  KnowledgeCatalogSummary tagged = item("a", "redbook-note", "A", "5");
  tagged.tags = {"法律", "a\"b"};
  tagged.has_video = true;
  ASSERT_TRUE(replace_knowledge_catalog(*state, {tagged, item("lonely", "redbook-note", "L", "1")},
                                        {file_of("a", "/p"), {"/p", "a", "second", 1, 2, "cover"}, file_of("ghost")})
                  .ok());
  EXPECT_EQ(count_knowledge_items(*state).value(), 1);  // "lonely" has no file
  SqliteConnection db = open_knowledge_catalog(*state).value();
  auto row = prepare_statement(db, "SELECT tags_json, has_video, indexed_at <> '' FROM knowledge_items").value();
  ASSERT_TRUE(row.step().value());
  EXPECT_EQ(row.text(0).value(), R"(["法律","a\"b"])");
  EXPECT_EQ(row.integer(1).value(), 1);
  EXPECT_EQ(row.integer(2).value(), 1);
  auto files =
      prepare_statement(db, "SELECT group_concat(file_path || ':' || content_hash) FROM knowledge_files").value();
  ASSERT_TRUE(files.step().value());
  EXPECT_EQ(files.text(0).value(), "/p:second,/f/ghost:hash");
  ASSERT_TRUE(replace_knowledge_catalog(*state, {}, {}).ok());
  EXPECT_EQ(count_knowledge_items(*state).value(), 0);
}

TEST_F(CatalogItemsTest, AFailedReplaceKeepsTheOldCatalog) {
  ASSERT_TRUE(replace({item("a", "redbook-note", "A", "1")}).ok());
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON knowledge_files WHEN NEW.item_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  Status failed = replace({item("b", "redbook-note", "B", "1"), item("bad", "redbook-note", "X", "1")});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "disk full");
  EXPECT_EQ(ids(page({})), (std::vector<std::string>{"a"}));
  ASSERT_TRUE(delete_knowledge_item(*state, "a").ok());
  ASSERT_TRUE(delete_knowledge_item(*state, "a").ok());
  EXPECT_EQ(count_knowledge_items(*state).value(), 0);
}

TEST_F(CatalogItemsTest, LimitsCursorsKindsAndOrders) {
  std::vector<KnowledgeCatalogSummary> items;
  for (int i = 0; i < 130; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "n%03d", i);
    items.push_back(
        item(id, i < 100 ? "redbook-note" : "youtube-video", i % 2 ? "beta" : "Alpha", std::to_string(1000 + i)));
  }
  ASSERT_TRUE(replace(items).ok());
  KnowledgeCatalogPageRequest request;
  request.limit = 60;
  KnowledgeCatalogPage first = page(request);
  EXPECT_EQ(first.total, 130);
  EXPECT_EQ(first.next_cursor, "60");
  EXPECT_EQ(first.items.front().item_id, "n129");
  EXPECT_EQ(first.kind_counts, Json::parse(R"({"redbook-note":100,"youtube-video":30})"));
  request.cursor = "120";
  EXPECT_EQ(page(request).items.size(), 10u);
  EXPECT_EQ(page(request).next_cursor, std::nullopt);
  for (const char* cursor : {"abc", "-5", "+", "", "99999999999999999999"}) {
    request.cursor = cursor;
    EXPECT_EQ(page(request).items.front().item_id, "n129") << cursor;
  }
  for (const char* cursor : {" 20 ", "+20"}) {
    request.cursor = cursor;
    EXPECT_EQ(page(request).items.front().item_id, "n109") << cursor;
  }
  request.cursor.reset();
  request.limit = 0;
  EXPECT_EQ(page(request).items.size(), 1u);
  request.limit = 500;
  EXPECT_EQ(page(request).items.size(), 130u);
  request.limit = 200;
  for (auto [kind, total] : std::vector<std::pair<std::optional<std::string>, int64_t>>{
           {"all", 130}, {" ", 130}, {"All", 0}, {"youtube-video", 30}}) {
    request.kind = kind;
    KnowledgeCatalogPage p = page(request);
    EXPECT_EQ(p.total, total) << *kind;
    EXPECT_EQ(p.kind_counts, first.kind_counts);
  }
  request.kind.reset();
  request.sort = "title-asc";
  EXPECT_EQ(page(request).items.front().item_id, "n000");
  EXPECT_EQ(page(request).items[65].item_id, "n001");
  request.sort = " title-asc";
  EXPECT_EQ(page(request).items.front().item_id, "n129");
}

TEST_F(CatalogItemsTest, SearchWanderStatesAndVisualHits) {
  ASSERT_TRUE(replace({item("plain", "document-source", "Abc", "3"), item("blocks", "document-source", "x", "2"),
                       item("mixed", "document-source", "y", "1"), item("pending", "document-source", "z", "0")})
                  .ok());
  std::string words;
  for (int i = 0; i < 100; ++i) words += "word\t ";
  // The sources' folder lies in the workspace: a picture the catalog names
  // elsewhere is not shown.
  const std::string r = (workspace_root(*state).value() / "r").string();
  std::string units =
      "INSERT INTO knowledge_visual_units (unit_id, document_id, source_document_id, source_id, relative_path, "
      "absolute_path, unit_kind, status, manifest_json) VALUES "
      "('u1', 'd', 'd', 'blocks', 'a.png', '/r/a.png', 'image_file', 'indexed', '{}'),"
      "('u2', 'd', 'd', 'mixed', 'b.png', '/r/b.png', 'image_file', 'pending', '{\"summary\":{\"short\":\"needle pic\"}}'),"
      "('u3', 'd', 'd', 'mixed', 'c.png', '/r/c.png', 'pdf_page', 'failed', '{}'),"
      "('u4', 'd', 'd', 'pending', 'd.png', '/r/d.png', 'image_file', 'Pending', '{}')";
  for (size_t at = units.find("'/r/"); at != std::string::npos; at = units.find("'/r/", at + r.size()))
    units.replace(at + 1, 2, r);
  exec(
      "INSERT INTO knowledge_document_blocks (block_id, document_id, source_id, root_path, absolute_path, "
      "relative_path, block_index, line_start, line_end, text, normalized_text, page) VALUES "
      "('b1', 'd', 'blocks', '/r', '/r/a.md', 'a.md', 0, 1, 1, 'needle " +
      words + "', 'needle', 4);" + units);
  KnowledgeCatalogPageRequest request;
  KnowledgeCatalogPage all = page(request);
  std::map<std::string, std::string> states;
  for (const auto& i : all.items) {
    states[i.item_id] = i.wander_index_status.value_or("?");
    EXPECT_TRUE(i.ready_for_wander);
  }
  EXPECT_EQ(states, (std::map<std::string, std::string>{
                        {"blocks", "ready"}, {"mixed", "failed"}, {"pending", "indexing"}, {"plain", "not_indexed"}}));
  request.query = " NEEDLE ";
  KnowledgeCatalogPage found = page(request);
  ASSERT_EQ(ids(found), (std::vector<std::string>{"blocks", "mixed"}));
  EXPECT_EQ(found.items[0].visual_search_summary->size(), 180u);
  EXPECT_EQ(found.items[0].visual_search_summary->substr(0, 17), "needle word word ");
  EXPECT_EQ(found.items[0].visual_search_page, 4);
  EXPECT_EQ(found.items[1].visual_search_summary, "needle pic");
  EXPECT_EQ(found.items[1].visual_search_thumbnail_path, r + "/b.png");
  request.query = "abc";
  KnowledgeCatalogPage titled = page(request);
  ASSERT_EQ(ids(titled), (std::vector<std::string>{"plain"}));
  EXPECT_EQ(titled.items[0].visual_search_summary, std::nullopt);
  request.query = "_";
  EXPECT_EQ(page(request).total, 4);
  Json json = knowledge_catalog_page_json(titled);
  EXPECT_EQ(json["items"][0].size(), 36u);
  EXPECT_TRUE(json["nextCursor"].is_null());
}

}  // namespace
}  // namespace zarvo
