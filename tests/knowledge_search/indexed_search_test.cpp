// The knowledge tool over an indexed source on a real catalog: a lexical
// Search with anchors, the evidence pack, its grounding contract and a new
// retrieval run; an anchor read as its quote; a block read with its anchors;
// and the anchor reader's edge cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_state/store_access.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "records/document_source_record.h"
#include "app_state/workspace.h"
#include "support/document_sources.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/knowledge_search/citation_anchor_reads.h"
#include "tools/knowledge_search/knowledge_tool.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A block of the "Docs" source at `file` under `root`.
DocumentBlockRecord docs_block(const fs::path& root, const std::string& id, const std::string& document,
                               const std::string& file) {
  DocumentBlockRecord block;
  block.block_id = id;
  block.document_id = document;
  block.source_id = "src1";
  block.source_name = "Docs";
  block.root_path = root.string();
  block.absolute_path = (root / file).string();
  block.relative_path = file;
  block.updated_at = "2026-01-01T00:00:00Z";
  return block;
}

class IndexedSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = env.root() / "docs";
    fs::create_directories(root);
    std::ofstream(root / "a.md") << "Contract law notes\n";
    ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                  DocumentKnowledgeSourceRecord source;
                  source.id = "src1";
                  source.name = "Docs";
                  source.root_path = root.string();
                  store_list<DocumentKnowledgeSourceRecord>(store).push_back(source);
                  return true;
                }).ok());
    testing::write_sealed_registry(workspace_knowledge_dir(*state).value(), {{"src1", root}});
    DocumentBlockRecord block = docs_block(root, "b1", "doc1", "a.md");
    block.block_type = "paragraph";
    block.text = "The contract term is five years. Either party may end the contract with notice.";
    block.normalized_text = "the contract term is five years. either party may end the contract with notice.";
    ASSERT_NO_FATAL_FAILURE(index_block(block));
  }

  // The block as the source's only one, with its anchors.
  void index_block(const DocumentBlockRecord& block) {
    ASSERT_TRUE(replace_source_blocks(*state, "src1", {block}).ok());
    ASSERT_TRUE(replace_source_citation_anchors(*state, "src1", build_citation_anchors({block})).ok());
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
};

// A block's hit and its evidence carry every member the pack names, with a
// visual block's summary and a block's legal metadata in both.
TEST_F(IndexedSearch, AHitAndItsEvidenceCarryTheBlocksMembers) {
  DocumentBlockRecord block = docs_block(root, "b2", "doc2", "chart.png");
  block.title = "Lease chart";
  block.content_origin = "visual_llm";
  block.jurisdiction = "CN";
  block.authority_level = 2;
  block.is_superseded = true;
  block.page = 4;
  block.block_type = "figure";
  block.text = "A chart of the lease renewal windows.";
  block.normalized_text = "a chart of the lease renewal windows.";
  ASSERT_NO_FATAL_FAILURE(index_block(block));
  auto r = knowledge_search(*state, std::nullopt,
                            {{"sourceId", "src1"}, {"query", "renewal"}, {"retrievalMode", "lexical"}});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->at("hits").size(), 1u) << r->dump();
  const Json& hit = r->at("hits")[0];
  const Json& evidence = r->at("evidencePack")["evidences"][0];
  auto keys = [](const Json& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
  };
  EXPECT_EQ(keys(hit), (std::vector<std::string>{"absolutePath",   "anchorIds",     "blockId",     "blockIndex",
                                                 "blockType",      "contentOrigin", "documentId",  "fileExtension",
                                                 "language",       "legalMetadata", "lineEnd",     "lineStart",
                                                 "ocrConfidence",  "page",          "path",        "ranking",
                                                 "retrievalLanes", "rootPath",      "sectionPath", "snippet",
                                                 "sourceId",       "sourceName",    "title",       "visualEvidence",
                                                 "visualSource",   "visualSummary"}));
  EXPECT_EQ(keys(evidence),
            (std::vector<std::string>{"anchorIds", "anchors", "blockId", "blockType", "contentOrigin", "documentId",
                                      "legalMetadata", "ocrConfidence", "page", "path", "quotePreview",
                                      "retrievalLanes", "sectionPath", "visualEvidence", "visualSource"}));
  EXPECT_EQ(hit["visualSummary"], (Json{{"title", "Lease chart"}, {"snippet", hit["snippet"]}}));
  const Json legal{{"jurisdiction", "CN"},     {"authority", nullptr},  {"authorityLevel", 2},
                   {"effectiveDate", nullptr}, {"expiryDate", nullptr}, {"documentType", nullptr},
                   {"isSuperseded", true}};
  EXPECT_EQ(hit["legalMetadata"], legal);
  EXPECT_EQ(evidence["legalMetadata"], legal);
  EXPECT_EQ(hit["page"], 4);
  EXPECT_EQ(evidence["page"], 4);
  EXPECT_EQ(evidence["anchorIds"], hit["anchorIds"]);
  ASSERT_EQ(evidence["anchors"].size(), hit["anchorIds"].size());
  EXPECT_EQ(evidence["anchors"][0]["anchorId"], hit["anchorIds"][0]);
  EXPECT_EQ(evidence["quotePreview"], evidence["anchors"][0]["quoteText"]);
  EXPECT_EQ(hit["ranking"].size(), 8u);
}

TEST_F(IndexedSearch, LexicalSearchCitesAnchorsAndLogsTheRun) {
  auto r = knowledge_search(*state, std::nullopt,
                            {{"sourceId", "src1"}, {"query", "contract"}, {"retrievalMode", "lexical"}});
  ASSERT_TRUE(r.ok()) << r.error();
  const Json& answer = r.value();
  EXPECT_EQ(answer["searchMode"], "indexed-blocks-lexical");
  ASSERT_GE(answer["hits"].size(), 1u) << answer.dump();
  const Json& hit = answer["hits"][0];
  EXPECT_EQ(hit["blockId"], "b1");
  ASSERT_GE(hit["anchorIds"].size(), 1u);
  EXPECT_LE(hit["anchorIds"].size(), 3u);
  EXPECT_EQ(answer["evidencePack"]["groundingContract"],
            (Json{{"anchorIdsField", "supportingAnchorIds"},
                  {"claimField", "claim"},
                  {"rule", "Every grounded claim must cite at least one anchorId."}}));
  EXPECT_EQ(answer["evidencePack"]["queryPlan"]["fusion"], "none");
  EXPECT_EQ(answer["queryPlan"]["lexicalEngine"], answer["evidencePack"]["queryPlan"]["lexicalEngine"]);
  EXPECT_TRUE(answer["queryPlan"]["indexStaleness"].is_string());
  EXPECT_FALSE(answer.contains("advisorId"));
  const std::string run = answer["auditRun"];
  EXPECT_TRUE(run.starts_with("retrieval-"));
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok());
  auto statement = prepare_statement(*db, "SELECT COUNT(*) FROM knowledge_retrieval_runs WHERE run_id = ?1");
  ASSERT_TRUE(statement.ok());
  statement->bind(1, run);
  ASSERT_TRUE(statement->step().value());
  EXPECT_EQ(statement->integer(0).value(), 1);

  const std::string anchor = hit["anchorIds"][0];
  auto read = knowledge_read(*state, std::nullopt, {{"sourceId", "src1"}, {"anchorId", anchor}, {"blockId", "zz"}});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value()["anchorId"], anchor);
  EXPECT_EQ(read.value()["contentOrigin"], "native");
  EXPECT_FALSE(read.value()["content"].get<std::string>().empty());
  auto block = knowledge_read(*state, std::nullopt, {{"sourceId", "src1"}, {"anchorId", " "}, {"blockId", "b1"}});
  ASSERT_TRUE(block.ok()) << block.error();
  EXPECT_EQ(block.value()["anchorIds"].size(), block.value()["anchors"].size());
  EXPECT_EQ(block.value()["legalMetadata"]["isSuperseded"], false);
  EXPECT_EQ(knowledge_read(*state, std::nullopt, {{"sourceId", "src1"}, {"anchorId", "nope"}}).error(),
            "knowledge anchor does not exist: nope");
  EXPECT_EQ(knowledge_read(*state, std::nullopt, {{"sourceId", "src1"}, {"blockId", "nope"}}).error(),
            "knowledge block does not exist: nope");
}

// One pooled connection on the catalog serves a whole Search (block search,
// evidence pack with its anchors per hit, retrieval log), opened once when
// the pool holds none and not at all afterwards; the block search index the
// same. A file replaced under the pool is opened anew, never read through the
// old connection.
TEST_F(IndexedSearch, OneCatalogConnectionServesAWholeSearch) {
  const fs::path index_root = knowledge_index_root(*state).value();
  const fs::path catalog = index_root / kKnowledgeCatalogFileName;
  const fs::path blocks = index_root / kBlockSearchFolderName / kBlockSearchFileName;
  drop_pooled_catalog_connections(index_root);
  const Json arguments{{"sourceId", "src1"}, {"query", "contract notice"}, {"retrievalMode", "lexical"}};
  auto opens = [&](const fs::path& file) { return catalog_file_open_count(file); };
  uint64_t catalog_before = opens(catalog), blocks_before = opens(blocks);
  auto first = knowledge_search(*state, std::nullopt, arguments);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_GE(first.value()["hits"].size(), 1u);
  ASSERT_GE(first.value()["hits"][0]["anchorIds"].size(), 1u);
  EXPECT_EQ(opens(catalog) - catalog_before, 1u);
  EXPECT_EQ(opens(blocks) - blocks_before, 1u);

  catalog_before = opens(catalog), blocks_before = opens(blocks);
  auto second = knowledge_search(*state, std::nullopt, arguments);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value()["hits"], first.value()["hits"]);
  EXPECT_EQ(opens(catalog) - catalog_before, 0u);
  EXPECT_EQ(opens(blocks) - blocks_before, 0u);

  // The block search index is rewritten whole and renamed over the old one:
  // the next search opens the new file.
  ASSERT_TRUE(rebuild_block_search_index(*state).ok());
  blocks_before = opens(blocks);
  ASSERT_TRUE(knowledge_search(*state, std::nullopt, arguments).ok());
  EXPECT_EQ(opens(blocks) - blocks_before, 1u);
}

// A catalog moved aside under a pooled connection: the next lease opens the
// file now at the path (a new, empty catalog), never the old one's rows.
TEST_F(IndexedSearch, APooledConnectionIsNotReusedOnAReplacedFile) {
  const fs::path catalog = knowledge_index_root(*state).value() / kKnowledgeCatalogFileName;
  {
    auto db = ensure_and_open_knowledge_catalog(*state);
    ASSERT_TRUE(db.ok());
  }
  fs::rename(catalog, catalog.string() + ".old");
  std::error_code ec;
  fs::rename(catalog.string() + "-wal", catalog.string() + ".old-wal", ec);
  fs::remove(catalog.string() + "-shm", ec);
  const uint64_t before = catalog_file_open_count(catalog);
  {
    auto db = ensure_and_open_knowledge_catalog(*state);
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_GE(catalog_file_open_count(catalog) - before, 1u);
    EXPECT_EQ(query_count(*db, "SELECT COUNT(*) FROM knowledge_document_blocks").value(), 0);
    ASSERT_TRUE(db->exec("INSERT INTO knowledge_meta (key, value) VALUES ('k', 'v')").ok());
  }
  drop_pooled_catalog_connections(catalog.parent_path());
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(query_count(*db, "SELECT COUNT(*) FROM knowledge_meta WHERE key = 'k'").value(), 1);
}

// Anchor rows given as SQL value lists of fourteen columns.
Status insert_anchors(SqliteConnection& db, const std::string& values) {
  return db.exec(
      "INSERT INTO knowledge_citation_anchors (anchor_id, block_id, document_id, source_id, root_path, "
      "absolute_path, relative_path, quote_text, normalized_quote_text, section_path_json, char_start, "
      "char_end, line_start, line_end) VALUES " +
      values);
}

TEST_F(IndexedSearch, AnchorRowsNeedlesAndLimits) {
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(insert_anchors(*db,
                             "('x1','bx','d','s','/r','/r/a','a','Alpha Beta','alpha beta','not json',0,10,1,1),"
                             "('x2','bx','d','s','/r','/r/a','a','Gamma','gamma','[\"A\",\"B\"]',11,16,1,1),"
                             "('x3','bx','d','s','/r','/r/a','a','Delta','delta','[1]',17,22,2,2)")
                  .ok());
  auto one = get_citation_anchor(*state, "x1");
  ASSERT_TRUE(one.ok() && one->has_value());
  const Json json = citation_anchor_json(**one, {});
  EXPECT_EQ(json.size(), 19u);
  EXPECT_EQ(json["page"], nullptr);
  EXPECT_EQ(json["title"], nullptr);
  EXPECT_EQ(json["sectionPath"], Json::array());
  EXPECT_EQ(citation_anchor_json(get_citation_anchor(*state, "x2")->value(), {})["sectionPath"], Json({"A", "B"}));
  EXPECT_FALSE(get_citation_anchor(*state, "missing")->has_value());

  auto ids = [&](std::string_view needle, size_t limit) {
    std::vector<std::string> out;
    auto found = find_block_citation_anchors(*state, "bx", needle, limit);
    EXPECT_TRUE(found.ok());
    if (found.ok())
      for (const auto& a : found.value()) out.push_back(a.anchor_id);
    return out;
  };
  EXPECT_EQ(ids("  ALPHA\n\tbeta ", 3), (std::vector<std::string>{"x1"}));
  EXPECT_EQ(ids("g_mma", 3), (std::vector<std::string>{"x2"}));
  EXPECT_EQ(ids("nothing", 0), (std::vector<std::string>{"x1"}));
  EXPECT_EQ(ids("   ", 2), (std::vector<std::string>{std::string("x1"), std::string("x2")}));
  EXPECT_TRUE(find_block_citation_anchors(*state, "no-block", "x", 3)->empty());
}

// Many blocks' anchors read at once are, block by block, what each block's
// own read gives: needle hits first found, else the first anchors; equal
// starts in row order; the limit per block; blocks without anchors left out.
TEST_F(IndexedSearch, ManyBlocksAnchorsMatchEachBlockReadAlone) {
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(insert_anchors(*db,
                             "('y3','by','d','s','/r','/r/a','a','Omega','omega','[]',5,9,1,1),"
                             "('y1','by','d','s','/r','/r/a','a','Alpha','alpha','[]',0,4,1,1),"
                             "('y2','by','d','s','/r','/r/a','a','Beta alpha','beta alpha','[]',0,4,1,1),"
                             "('y4','by','d','s','/r','/r/a','a','Alpha again','alpha again','[]',9,12,1,1),"
                             "('z1','bz','d','s','/r','/r/a','a','Gamma','gamma','[]',3,8,1,1),"
                             "('z2','bz','d','s','/r','/r/a','a','Delta','delta','[]',1,2,1,1)")
                  .ok());
  const std::vector<std::string> blocks{"bz", "b1", "by", "missing", "by"};
  for (const std::string needle : {"alpha", "gamma", "contract", "nothing", "a_p", "   "}) {
    for (size_t limit : {size_t{0}, size_t{1}, size_t{2}, size_t{3}}) {
      SCOPED_TRACE(needle + " / " + std::to_string(limit));
      auto many = find_blocks_citation_anchors_on(*db, blocks, needle, limit);
      ASSERT_TRUE(many.ok()) << many.error();
      for (const std::string& block : blocks) {
        auto alone = find_block_citation_anchors_on(*db, block, needle, limit);
        ASSERT_TRUE(alone.ok()) << alone.error();
        const auto found = many->find(block);
        const std::vector<CitationAnchorRecord> none;
        const auto& got = found == many->end() ? none : found->second;
        EXPECT_EQ(citation_anchors_json(got, {}), citation_anchors_json(*alone, {})) << block;
      }
      EXPECT_EQ(many->count("missing"), 0u);
    }
  }
}

// Glob over a source with blocks lists its documents from the catalog (case
// folded order, files added since not listed); a source without blocks is
// walked on disk (byte order).
TEST_F(IndexedSearch, GlobListsIndexedDocumentsFromTheCatalog) {
  auto block_of = [&](const std::string& name, std::optional<std::string> title) {
    DocumentBlockRecord block = docs_block(root, "block-" + name, "doc-" + name, name);
    block.file_extension = "md";
    block.title = std::move(title);
    block.block_type = "paragraph";
    block.text = "text of " + name;
    block.normalized_text = "text of " + name;
    block.updated_at = "2026-01-0" + std::to_string(name.size()) + "T00:00:00Z";
    return block;
  };
  ASSERT_TRUE(replace_source_blocks(*state, "src1",
                                    {block_of("C.md", std::nullopt), block_of("a.md", "Notes"),
                                     block_of("sub/B.md", std::nullopt)})
                  .ok());
  std::ofstream(root / "new.md") << "added after the indexing\n";

  auto all = knowledge_glob(*state, std::nullopt, {{"sourceId", "src1"}});
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all.value()["searchMode"], "indexed-documents");
  EXPECT_EQ(all.value()["totalMatches"], 3);
  const Json& files = all.value()["files"];
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], (Json{{"path", "a.md"},
                            {"name", "a.md"},
                            {"title", "Notes"},
                            {"language", nullptr},
                            {"extension", "md"},
                            {"sizeBytes", 19},
                            {"updatedAt", "2026-01-04T00:00:00Z"}}));
  EXPECT_EQ(files[1]["path"], "C.md");
  EXPECT_EQ(files[1]["sizeBytes"], 0);  // not on disk
  EXPECT_EQ(files[2]["path"], "sub/B.md");
  EXPECT_EQ(files[2]["name"], "B.md");

  const struct {
    Json arguments;
    std::vector<std::string> paths;
  } cases[] = {
      {{{"sourceId", "src1"}, {"pattern", "*.MD"}}, {"a.md", "C.md", "sub/B.md"}},
      {{{"sourceId", "src1"}, {"pattern", "sub/**"}}, {"sub/B.md"}},
      {{{"sourceId", "src1"}, {"pattern", "new.md"}}, {}},
      {{{"sourceId", "src1"}, {"limit", "2"}}, {"a.md", "C.md"}},
      {{{"sourceId", "src1"}, {"limit", 0}}, {}},
  };
  for (const auto& c : cases) {
    auto answer = knowledge_glob(*state, std::nullopt, c.arguments);
    ASSERT_TRUE(answer.ok()) << c.arguments << answer.error();
    std::vector<std::string> paths;
    for (const Json& file : answer.value()["files"]) paths.push_back(file["path"]);
    EXPECT_EQ(paths, c.paths) << c.arguments;
    EXPECT_EQ(answer.value()["totalMatches"], c.paths.size()) << c.arguments;
    EXPECT_EQ(answer.value()["searchMode"], "indexed-documents");
  }

  // A registered folder never indexed is walked: capitals sort first.
  const fs::path other = env.root() / "other";
  for (const char* name : {"B.md", "a.md", "C.md"}) testing::write_file(other / name, "x");
  ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                DocumentKnowledgeSourceRecord source;
                source.id = "src2";
                source.name = "Other";
                source.root_path = other.string();
                store_list<DocumentKnowledgeSourceRecord>(store).push_back(source);
                return true;
              }).ok());
  testing::write_sealed_registry(workspace_knowledge_dir(*state).value(), {{"src1", root}, {"src2", other}});
  auto walked = knowledge_glob(*state, std::nullopt, {{"sourceId", "src2"}});
  ASSERT_TRUE(walked.ok()) << walked.error();
  EXPECT_EQ(walked.value()["searchMode"], "filesystem-fallback");
  std::vector<std::string> paths;
  for (const Json& file : walked.value()["files"]) paths.push_back(file["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"B.md", "C.md", "a.md"}));
}

}  // namespace
}  // namespace zarvo
