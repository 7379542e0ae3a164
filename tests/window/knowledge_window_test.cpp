// The knowledge view in the real window under Xvfb: it opens on the
// catalog; a note typed and imported shows as new, imported again as a
// duplicate with what matched, and is deleted after confirming; its folder
// is gone. The other tabs: a typed folder is registered with its file count,
// searched (path, line, snippet), and removed (the folder stays); a search
// of an indexed source shows anchors and one opens as its quote; the catalog
// lists that source and opens its detail; a saved video shows "failed" with
// its message, an image is imported then reused, and the import status
// shows the catalog's counts and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "knowledge/document_sources.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_builder.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_fingerprint.h"
#include "knowledge_index/visual_unit_store.h"
#include "records/document_source_record.h"
#include "support/indexed_blocks.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A document source "Window Docs" in the catalog whose one file is already
// cut into a block with its citation anchors, as the indexer leaves it.
void add_indexed_source(const testing::TempEnv& env, std::string& id) {
  const fs::path store_path = env.app_data() / "zarvo-state.json";
  // In the workspace: a folder outside is read only under the seal the view
  // writes as it registers one, which this registry, written by hand, lacks.
  const fs::path root = env.home() / ".zarvo" / "spaces" / "default" / "window-docs";
  const std::string text = "The contract term is five years. Either party may end the contract with notice.";
  testing::write_file(root / "terms.md", text + "\n");
  // The window's catalog lies in the default space's workspace folder.
  auto state = make_app_state(store_path, std::make_unique<AppStore>(read_app_store_file(store_path).store),
                              env.home() / ".zarvo" / "spaces" / "default");
  // Registered as the registry and the store hold a tracked folder.
  id = "window-docs";
  auto docs = knowledge_docs_dir(*state);
  ASSERT_TRUE(docs.ok()) << docs.error();
  const Json entry{{"id", id},
                   {"kind", "tracked-folder"},
                   {"name", "Window Docs"},
                   {"rootPath", root.string()},
                   {"locked", false},
                   {"indexing", false},
                   {"indexError", nullptr},
                   {"fileCount", 1},
                   {"sampleFiles", {"terms.md"}},
                   {"createdAt", "1"},
                   {"updatedAt", "1"}};
  testing::write_file(docs.value() / "sources.json", Json::array({entry}).dump());
  ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                DocumentKnowledgeSourceRecord source;
                source.id = id;
                source.name = "Window Docs";
                source.root_path = root.string();
                store_list<DocumentKnowledgeSourceRecord>(store).push_back(source);
                return true;
              }).ok());
  DocumentBlockRecord block = testing::paragraph_block(id, "Window Docs", root, "terms.md", text);
  block.block_id = "window-block";
  block.document_id = "window-doc";
  // A picture of the folder that the visual model described, stored as the
  // indexer stores it (its document, unit and facts), so a later run takes it
  // from the parse cache; its block cites one fact of the unit's manifest.
  testing::write_file(root / "chart.png", "picture bytes");
  CanonicalDocument chart;
  chart.document_id = id + ":chart.png";
  chart.source_id = id;
  chart.absolute_path = (root / "chart.png").string();
  chart.relative_path = "chart.png";
  chart.source_type = "png";
  chart.content_origin = "visual_llm";
  chart.parser_info = {"zarvo-canonical", "stage8-v2", "visual-semantic-manifest", false};
  chart.blocks.push_back(CanonicalBlock{
      "image.caption", {"rp_1"}, std::nullopt, 1, 1, "A pie chart of yearly sales", "en", "visual_llm", std::nullopt});
  chart.visual_manifest = Json::parse(R"({"schemaVersion": "zarvo.visual_manifest.v1",
      "source": {"unitId": "window-unit"}, "analysis": {"processingMode": "visual_llm"},
      "factBlocks": [{"id": "f1", "title": "Share", "text": "North 40%"}, {"id": "f2", "title": "Other", "text": "uncited"}],
      "retrievalProjection": [{"id": "rp_1", "purpose": "image.caption", "text": "A pie chart of yearly sales",
                               "evidenceIds": ["f1"]}]})");
  auto fingerprint = file_fingerprint(root / "chart.png");
  ASSERT_TRUE(fingerprint.ok()) << fingerprint.error();
  auto chart_row = canonical_document_row(chart, fingerprint->content_hash, "1");
  ASSERT_TRUE(chart_row.ok()) << chart_row.error();
  ASSERT_TRUE(delete_file_visual_units(*state, {*chart_row}).ok());
  auto visual = build_document_blocks(chart, "Window Docs", root.string(), "1");
  ASSERT_TRUE(visual.ok()) << visual.error();
  ASSERT_EQ(visual->size(), 1u);
  std::vector<DocumentBlockRecord> blocks{block, visual->front()};
  ASSERT_TRUE(replace_source_blocks(*state, id, blocks).ok());
  ASSERT_TRUE(replace_source_citation_anchors(*state, id, build_citation_anchors({block})).ok());
  // The index versions are current, so the cache may be used.
  ASSERT_TRUE(complete_schema_only_migration(*state).ok());
  KnowledgeCatalogSummary item;
  item.item_id = id;
  item.kind = "document-source";
  item.title = "Window Docs";
  item.root_path = root.string();
  item.file_count = 1;
  item.sample_files = {"terms.md"};
  item.created_at = "2026-01-01T00:00:00Z";
  item.updated_at = "2026-01-01T00:00:00Z";
  ASSERT_TRUE(
      replace_knowledge_catalog(*state, {item}, {{(root / "terms.md").string(), id, "h", 1, 1, "source"}}).ok());
}

TEST(KnowledgeWindow, ATypedNoteIsImportedFoundAsADuplicateAndDeleted) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path notes = env.home() / ".zarvo" / "window-notes";
  for (int i = 0; i < 5; ++i) testing::write_file(notes / ("n" + std::to_string(i) + ".md"), "x");
  for (int i = 0; i < 3; ++i) testing::write_file(notes / "sub" / ("s" + std::to_string(i) + ".md"), "x");
  testing::write_file(env.home() / ".zarvo" / "spaces" / "default" / "knowledge" / "ws.md", "one\nworkspace x line\n");
  std::string indexed_id;
  add_indexed_source(env, indexed_id);
  if (HasFatalFailure()) return;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=knowledge");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the knowledge view is not checked";
  EXPECT_EQ(result["startsOnChat"], true) << run.line;
  EXPECT_EQ(result["firstTab"], "目录") << run.line;
  EXPECT_TRUE(result["catalogError"].is_null()) << run.line;
  EXPECT_EQ(result["kindTabs"], Json::array({"全部 1", "文档源 1"})) << run.line;
  EXPECT_EQ(result["firstAnswer"], "已导入新笔记") << run.line;
  EXPECT_EQ(result["firstOutcome"], "新笔记") << run.line;
  ASSERT_TRUE(result["noteId"].is_string()) << run.line;
  EXPECT_EQ(result["secondOutcome"], "重复") << run.line;
  EXPECT_EQ(result["matched"], "匹配：sourceUrl:store") << run.line;
  EXPECT_EQ(result["question"], "删除笔记“窗口里的笔记”及其文件夹？此操作无法撤销。") << run.line;
  EXPECT_EQ(result["deleted"], true) << run.line;
  EXPECT_EQ(result["deleteNotice"], "已删除") << run.line;
  EXPECT_EQ(result["tabs"], Json::array({"目录", "笔记", "视频", "文档源", "图片", "搜索", "导入状态", "索引"}))
      << run.line;
  EXPECT_EQ(result["sourceAnswer"], "已登记“window-notes · 默认空间”，共 8 个文件") << run.line;
  EXPECT_EQ(result["sourceCount"], "8 个文件") << run.line;
  EXPECT_EQ(result["sourceSamples"], 6) << run.line;
  // The search covers every source unless one is chosen, and the scope
  // select is drawn as a select.
  EXPECT_EQ(result["searchScopes"][0], "全部来源") << run.line;
  EXPECT_EQ(result["searchScopes"][1], "工作区知识文件夹") << run.line;
  EXPECT_EQ(result["scopeChosen"], "全部来源") << run.line;
  ASSERT_TRUE(result["scopeHeight"].is_number()) << run.line;
  EXPECT_LE(result["scopeHeight"].get<int>(), result["queryHeight"].get<int>() + 12) << run.line;
  EXPECT_EQ(result["emptySearchError"], "请输入搜索内容") << run.line;
  ASSERT_TRUE(result["allSummary"].is_string()) << run.line;
  const std::string all = result["allSummary"].get<std::string>();
  EXPECT_NE(all.find("范围：全部来源（工作区知识文件夹 "), std::string::npos) << run.line;
  EXPECT_NE(all.find("，window-notes · 默认空间 8 条，Window Docs "), std::string::npos) << run.line;
  EXPECT_NE(std::find(result["allHitScopes"].begin(), result["allHitScopes"].end(), "window-notes · 默认空间"),
            result["allHitScopes"].end())
      << run.line;
  EXPECT_EQ(result["chosenWorkspace"], true) << run.line;
  EXPECT_EQ(result["workspaceHits"], 1) << run.line;
  EXPECT_EQ(result["workspaceHitPath"], "ws.md") << run.line;
  EXPECT_EQ(result["chosenFolder"], true) << run.line;
  EXPECT_EQ(result["folderHits"], 8) << run.line;
  EXPECT_EQ(result["folderHitPath"], "n0.md") << run.line;
  EXPECT_EQ(result["folderHitLines"], "第 1 行") << run.line;
  EXPECT_EQ(result["folderHitSnippet"], "x") << run.line;
  EXPECT_EQ(result["chosenIndexed"], true) << run.line;
  EXPECT_TRUE(result["indexedError"].is_null()) << run.line;
  EXPECT_EQ(result["indexedHitPath"], "terms.md") << run.line;
  EXPECT_EQ(result["indexedHitLines"], "第 1 行") << run.line;
  ASSERT_TRUE(result["anchorId"].is_string()) << run.line;
  // An anchor is named by its file and lines, and its quote opens in view.
  ASSERT_TRUE(result["anchorLabel"].is_string()) << run.line;
  EXPECT_EQ(result["anchorLabel"].get<std::string>().rfind("terms.md · 第 1 行", 0), 0u) << run.line;
  EXPECT_EQ(result["quoteHeading"], "引用 " + result["anchorLabel"].get<std::string>()) << run.line;
  EXPECT_EQ(result["quoteInView"], true) << run.line;
  EXPECT_EQ(result["quoteAnchor"], result["anchorId"]) << run.line;
  EXPECT_TRUE(result["quoteError"].is_null()) << run.line;
  ASSERT_TRUE(result["quote"].is_string()) << run.line;
  EXPECT_NE(result["quote"].get<std::string>().find("contract"), std::string::npos) << run.line;
  // The folder registered in the view is catalogued too.
  EXPECT_EQ(result["catalogTitles"], Json::array({"window-notes · 默认空间", "Window Docs"})) << run.line;
  EXPECT_EQ(result["detailFor"], indexed_id) << run.line;
  // The detail is the registered source with its one visual block and the fact it cites.
  EXPECT_EQ(result["detailTitle"], "Window Docs") << run.line;
  EXPECT_TRUE(result["detailError"].is_null()) << run.line;
  EXPECT_EQ(result["detailBlocks"], 1) << run.line;
  EXPECT_EQ(result["detailBlockText"], "A pie chart of yearly sales") << run.line;
  EXPECT_EQ(result["detailFacts"], Json::array({"Share：North 40%"})) << run.line;
  // A deleted source leaves the list (no greyed row), and one line says which.
  EXPECT_EQ(result["sourceDeleted"], true) << run.line;
  EXPECT_EQ(result["sourceGreyed"], 0) << run.line;
  ASSERT_TRUE(result["deletedName"].is_string()) << run.line;
  EXPECT_EQ(result["sourceNotice"], "已移除文档源“" + result["deletedName"].get<std::string>() + "”") << run.line;
  EXPECT_EQ(result["videoTitle"], "窗口里的视频") << run.line;
  EXPECT_EQ(result["videoStatus"], "失败") << run.line;
  EXPECT_EQ(result["videoError"], "内置 yt-dlp 服务已移除。") << run.line;
  EXPECT_EQ(result["imageFirst"], "新导入") << run.line;
  EXPECT_EQ(result["imageSecond"], "已复用") << run.line;
  EXPECT_EQ(result["imageRows"], 1) << run.line;
  EXPECT_EQ(result["imageAnswer"], "新导入 0 张，复用 1 张") << run.line;
  EXPECT_TRUE(result["healthError"].is_null()) << run.line;
  EXPECT_EQ(result["healthBatch"], "64 项") << run.line;
  EXPECT_EQ(result["healthImages"], "1") << run.line;
  EXPECT_EQ(testing::read_file(notes / "sub" / "s0.md"), "x");
  fs::path knowledge = env.home() / ".zarvo" / "spaces" / "default" / "knowledge";
  EXPECT_TRUE(fs::exists(knowledge / "redbook")) << knowledge;
  EXPECT_FALSE(fs::exists(knowledge / "redbook" / result["noteId"].get<std::string>())) << run.line;
}

}  // namespace
}  // namespace zarvo
