// The knowledge library's fixed lists and item detail on a real catalog and
// real knowledge folders: the list item forms, the 200-item cut beside the
// page of the same kind, the exact kind of a detail, and the visual blocks
// with their cited facts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app_state/workspace.h"
#include "commands/ipc.h"
#include "knowledge/knowledge_library.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/schema.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

KnowledgeCatalogSummary catalog_item(std::string id, std::string kind, std::string updated) {
  KnowledgeCatalogSummary item;
  item.item_id = std::move(id);
  item.kind = std::move(kind);
  item.title = "T " + item.item_id;
  item.author = "A";
  item.updated_at = std::move(updated);
  item.created_at = "7";
  item.preview_text = "preview of " + item.item_id;
  return item;
}

class KnowledgeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    knowledge = workspace_knowledge_dir(*state).value();
  }
  void catalog(const std::vector<KnowledgeCatalogSummary>& items) {
    std::vector<KnowledgeCatalogFile> files;
    for (const auto& item : items) files.push_back({"/f/" + item.item_id, item.item_id, "h", 1, 1, "note"});
    ASSERT_TRUE(replace_knowledge_catalog(*state, items, files).ok());
  }
  void exec(const std::string& sql) {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec(sql.c_str()).ok()) << sql;
  }
  Result<Json> detail(const std::string& id, const std::string& kind) {
    return get_knowledge_item_detail(*state, KnowledgeItemDetailRequest{id, kind});
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path knowledge;
};

TEST_F(KnowledgeLibraryTest, TheNotesListShowsTheNewest200InTheNoteForm) {
  std::vector<KnowledgeCatalogSummary> items;
  for (int i = 0; i < 250; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "n%03d", i);
    items.push_back(catalog_item(id, "redbook-note", std::to_string(1000 + i)));
  }
  items.push_back(catalog_item("v1", "youtube-video", "9999"));
  items[249].has_video = true;
  items[249].cover_url = "https://c/cover.jpg";
  items[249].note_type = "video";
  items[249].status = "completed";
  items[249].tags = {"x"};
  items[249].folder_path = "/k/redbook/n249";
  items[248].cover_url = "https://c/248.jpg";  // a cover without a video
  items[247].has_video = true;                 // a video without a cover
  catalog(items);

  auto notes = list_knowledge_notes(*state);
  ASSERT_TRUE(notes.ok()) << notes.error();
  ASSERT_EQ(notes->size(), 200u);
  EXPECT_EQ((*notes)[0]["id"], "n249");
  EXPECT_EQ((*notes)[199]["id"], "n050");
  EXPECT_EQ((*notes)[0], Json::parse(R"({"id": "n249", "type": "video", "sourceUrl": null, "title": "T n249",
    "author": "A", "authorId": null, "authorUrl": null, "content": "", "excerpt": "preview of n249", "siteName": null,
    "captureKind": null, "htmlFile": null, "htmlFileUrl": null, "images": [], "tags": ["x"],
    "cover": "https://c/cover.jpg", "video": "https://c/cover.jpg", "videoUrl": null, "transcript": null,
    "transcriptionStatus": "completed", "stats": {"likes": 0, "collects": null}, "createdAt": "7",
    "folderPath": "/k/redbook/n249"})"));
  EXPECT_EQ((*notes)[1]["cover"], "https://c/248.jpg");
  EXPECT_EQ((*notes)[1]["video"], nullptr);
  EXPECT_EQ((*notes)[2]["video"], nullptr);

  // The page of that kind holds the same 200 and names the next 50.
  KnowledgeListPageRequest request;
  request.kind = "redbook-note";
  request.limit = 200;
  Json page = list_knowledge_page(*state, request).value();
  EXPECT_EQ(page["total"], 250);
  EXPECT_EQ(page["nextCursor"], "200");
  ASSERT_EQ(page["items"].size(), 200u);
  for (size_t i = 0; i < 200; ++i) EXPECT_EQ(page["items"][i]["itemId"], (*notes)[i]["id"]) << i;
  request.cursor = "200";
  page = list_knowledge_page(*state, request).value();
  EXPECT_EQ(page["items"].size(), 50u);
  EXPECT_EQ(page["nextCursor"], nullptr);
  // No fields: 60 items of every kind, newest update first.
  page = list_knowledge_page(*state, KnowledgeListPageRequest{}).value();
  EXPECT_EQ(page["items"].size(), 60u);
  EXPECT_EQ(page["items"][0]["itemId"], "v1");
  EXPECT_EQ(page["kindCounts"], Json::parse(R"({"redbook-note": 250, "youtube-video": 1})"));

  // The channel resumes transcriptions first and then answers the same list.
  auto channel = ipc_invoke(*state, "knowledge:list", nullptr);
  ASSERT_TRUE(channel.ok()) << channel.error();
  EXPECT_EQ(*channel, *notes);
}

TEST_F(KnowledgeLibraryTest, TheVideoAndSourceListsUseTheirForms) {
  KnowledgeCatalogSummary video = catalog_item("v1", "youtube-video", "5");
  video.source_url = "https://y/watch";
  video.thumbnail_url = "file:///t.jpg";
  video.has_transcript = true;
  KnowledgeCatalogSummary indexing = catalog_item("s1", "document-source", "4");
  indexing.status = "indexing";
  indexing.root_path = "/docs";
  indexing.file_count = 3;
  indexing.sample_files = {"a.md"};
  KnowledgeCatalogSummary capital = catalog_item("s2", "document-source", "3");
  capital.status = "Indexing";
  catalog({video, indexing, capital, catalog_item("n1", "redbook-note", "9")});

  // The catalog row's picture lies outside the workspace: it is not shown.
  auto videos = list_youtube_videos(*state);
  ASSERT_TRUE(videos.ok()) << videos.error();
  EXPECT_EQ(*videos, Json::parse(R"([{"id": "v1", "videoId": "v1", "videoUrl": "https://y/watch", "title": "T v1",
    "originalTitle": null, "description": "preview of v1", "summary": "preview of v1", "thumbnailUrl": null,
    "hasSubtitle": true, "subtitleContent": null, "status": null, "createdAt": "7", "folderPath": null}])"));
  auto sources = list_document_sources(*state);
  ASSERT_TRUE(sources.ok()) << sources.error();
  ASSERT_EQ(sources->size(), 2u);
  EXPECT_EQ((*sources)[0], Json::parse(R"({"id": "s1", "kind": "tracked-folder", "name": "T s1", "rootPath": "/docs",
    "locked": false, "indexing": true, "indexError": null, "fileCount": 3, "sampleFiles": ["a.md"],
    "createdAt": "7", "updatedAt": "4"})"));
  EXPECT_EQ((*sources)[1]["indexing"], false);
  EXPECT_EQ((*sources)[1]["rootPath"], nullptr);
  EXPECT_EQ(ipc_invoke(*state, "knowledge:list-youtube", nullptr).value(), *videos);
  EXPECT_EQ(ipc_invoke(*state, "knowledge:docs:list", nullptr).value(), *sources);
}

TEST_F(KnowledgeLibraryTest, TheDetailMatchesKindsExactlyAndIdsAsSent) {
  write_file(knowledge / "redbook" / "a" / "meta.json", R"({"id": "note-a", "title": "Note A", "createdAt": "5"})");
  write_file(knowledge / "redbook" / "a" / "content.md", "body");
  write_file(knowledge / "youtube" / "v" / "meta.json", R"({"id": "vid-1", "title": "Video", "videoId": "abc"})");
  write_file(knowledge / "docs" / "sources.json",
             R"([{"id": "src-1", "kind": "tracked-folder", "name": "Docs", "rootPath": "/docs"}])");

  auto note = detail("note-a", "zhihu-answer");  // any note kind finds any note
  ASSERT_TRUE(note.ok()) << note.error();
  EXPECT_EQ((*note)["title"], "Note A");
  EXPECT_EQ((*note)["content"], "body");
  EXPECT_FALSE(note->contains("visualBlocks"));
  auto video = detail("vid-1", "youtube-video");
  ASSERT_TRUE(video.ok()) << video.error();
  EXPECT_EQ((*video)["videoId"], "abc");
  auto source = detail("src-1", "document-source");
  ASSERT_TRUE(source.ok()) << source.error();
  EXPECT_EQ((*source)["name"], "Docs");
  EXPECT_EQ((*source)["visualBlocks"], Json::array());  // no catalog rows

  const struct {
    const char* id;
    const char* kind;
    const char* error;
  } refusals[] = {
      {"src-1", "Document-source", "未知知识项类型: Document-source"},
      {"src-1", "document-source ", "未知知识项类型: document-source "},
      {"note-a", "", "未知知识项类型: "},
      {"note-a ", "redbook-note", "未找到知识笔记"},
      {"vid-1", "redbook-note", "未找到知识笔记"},
      {"note-a", "youtube-video", "未找到 YouTube 视频"},
      {"src-1 ", "document-source", "未找到文档源"},
  };
  for (const auto& refusal : refusals) {
    auto answer = detail(refusal.id, refusal.kind);
    ASSERT_FALSE(answer.ok()) << refusal.id << " " << refusal.kind;
    EXPECT_EQ(answer.error(), refusal.error);
  }
  auto channel = ipc_invoke(*state, "knowledge:get-item-detail", Json{{"itemId", "vid-1"}});
  ASSERT_FALSE(channel.ok());
  EXPECT_TRUE(channel.error().starts_with("knowledge detail payload 无效: ")) << channel.error();
  EXPECT_EQ(
      ipc_invoke(*state, "knowledge:get-item-detail", Json{{"itemId", "vid-1"}, {"kind", "youtube-video"}}).value(),
      *video);
}

TEST_F(KnowledgeLibraryTest, TheHealthChannelReportsTheImportLimits) {
  auto health = ipc_invoke(*state, "knowledge:health", nullptr);
  ASSERT_TRUE(health.ok()) << health.error();
  EXPECT_EQ((*health)["limits"], Json::parse(R"({"batchItems": 64, "bodyBytes": 16777216})"));
}

class KnowledgeVisualBlocksTest : public KnowledgeLibraryTest {
 protected:
  void SetUp() override {
    KnowledgeLibraryTest::SetUp();
    write_file(knowledge / "docs" / "sources.json", R"([{"id": "src", "name": "Docs", "rootPath": "/docs"}])");
  }
  void block(const std::string& id, const std::string& path, const std::string& page, int index,
             const std::string& unit, const std::string& refs, const std::string& type = "image.caption",
             const std::string& origin = "native", const std::string& source = "src") {
    pending +=
        ("INSERT INTO knowledge_document_blocks (block_id, document_id, source_id, root_path, "
         "absolute_path, relative_path, block_index, line_start, line_end, text, normalized_text, "
         "content_origin, block_type, page, visual_unit_id, evidence_refs_json) VALUES ('" +
         id + "', 'd', '" + source + "', '/docs', '/docs/" + path + "', '" + path + "', " + std::to_string(index) +
         ", 1, 1, 'text " + id + "', 't', '" + origin + "', '" + type + "', " + page + ", " + unit + ", '" + refs +
         "');");
  }
  void unit(const std::string& id, const std::string& manifest) {
    pending +=
        ("INSERT INTO knowledge_visual_units (unit_id, document_id, source_document_id, source_id, "
         "relative_path, absolute_path, unit_kind, manifest_json) VALUES ('" +
         id + "', 'd', 'sd', 'src', 'a.pdf', '/docs/a.pdf', 'pdf_page', '" + manifest + "');");
  }
  // Writes the rows planted so far in one batch.
  void flush() {
    if (!pending.empty()) exec("BEGIN;" + pending + "COMMIT;");
    pending.clear();
  }
  Json blocks() {
    flush();
    auto answer = detail("src", "document-source");
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? (*answer)["visualBlocks"] : Json();
  }
  std::string pending;
};

TEST_F(KnowledgeVisualBlocksTest, AtMost40InFilePageAndBlockOrder) {
  for (int i = 0; i < 100; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "b%03d", i);
    const std::string page = i % 10 == 0 ? "NULL" : std::to_string(5 - i % 5);
    block(id, i < 50 ? "b.pdf" : "a.pdf", page, 100 - i, "NULL", "[]");
  }
  block("plain", "0.md", "NULL", 0, "NULL", "[]", "plain-text");              // not visual
  block("llm", "0.md", "NULL", 1, "NULL", "[]", "plain-text", "visual_llm");  // visual by origin
  block("unit", "0.md", "NULL", 2, "'gone'", "[]", "plain-text");             // visual by its unit
  block("other", "0.md", "NULL", 3, "NULL", "[]", "image.x", "native", "other-source");
  Json list = blocks();
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list[0]["blockId"], "llm");
  EXPECT_EQ(list[1]["blockId"], "unit");
  EXPECT_EQ(list[1]["unitKind"], nullptr);  // its unit row is missing
  EXPECT_EQ(list[1]["summary"], nullptr);
  EXPECT_EQ(list[1]["visualEvidence"], Json::array());
  // a.pdf: the blocks without a page first (block index ascending), then by page.
  EXPECT_EQ(list[2]["path"], "a.pdf");
  EXPECT_EQ(list[2]["page"], nullptr);
  EXPECT_EQ(list[2]["blockId"], "b090");
  EXPECT_EQ(list[7]["page"], 1);
  for (size_t i = 3; i < list.size(); ++i) {
    const Json& a = list[i - 1];
    const Json& b = list[i];
    ASSERT_TRUE(a["path"] < b["path"] ||
                (a["path"] == b["path"] && (a["page"].is_null() || (!b["page"].is_null() && a["page"] <= b["page"]))))
        << i;
  }
}

TEST_F(KnowledgeVisualBlocksTest, FactsFollowTheCitedIdsAndTheSummaryItsShortKey) {
  const std::string facts =
      R"("factBlocks": [{"id": "f1", "kind": "table", "title": "T1", "text": "x", "bbox": [1, 2, 3, 4]},
                       {"id": "f2", "kind": 3, "text": "y", "bbox": null}, "not an object", {"id": 9}])";
  unit("u-short", R"({"summary": {"short": "S", "title": "Title"}, )" + facts + "}");
  unit("u-title", R"({"summary": {"title": "Only title"}, )" + facts + "}");
  unit("u-numeric", R"({"summary": {"short": 4, "title": "Title"}, )" + facts + "}");
  unit("u-bad", "{not json");
  block("all", "a.pdf", "1", 0, "'u-short'", "[]");
  block("two", "a.pdf", "1", 1, "'u-title'", R"(["f2", "f1"])");
  block("none", "a.pdf", "1", 2, "'u-numeric'", R"(["f7"])");
  block("badrefs", "a.pdf", "1", 3, "'u-short'", "not json");
  block("mixedrefs", "a.pdf", "1", 4, "'u-short'", R"(["f1", 2])");
  block("badmanifest", "a.pdf", "1", 5, "'u-bad'", "[]");
  Json list = blocks();
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0], Json::parse(R"({"blockId": "all", "path": "a.pdf", "absolutePath": "/docs/a.pdf", "page": 1,
    "blockType": "image.caption", "text": "text all", "visualUnitId": "u-short", "evidenceRefs": [],
    "unitKind": "pdf_page", "summary": "S", "visualEvidence": [
      {"id": "f1", "kind": "table", "title": "T1", "text": "x", "bbox": [1, 2, 3, 4]},
      {"id": "f2", "kind": null, "title": null, "text": "y", "bbox": null},
      {"id": null, "kind": null, "title": null, "text": null, "bbox": null},
      {"id": null, "kind": null, "title": null, "text": null, "bbox": null}]})"));
  EXPECT_EQ(list[1]["evidenceRefs"], Json::parse(R"(["f2", "f1"])"));
  ASSERT_EQ(list[1]["visualEvidence"].size(), 2u);  // in the manifest's order
  EXPECT_EQ(list[1]["visualEvidence"][0]["id"], "f1");
  EXPECT_EQ(list[1]["visualEvidence"][1]["id"], "f2");
  EXPECT_EQ(list[1]["summary"], "Only title");
  EXPECT_EQ(list[2]["visualEvidence"], Json::array());
  EXPECT_EQ(list[2]["summary"], nullptr);  // `short` is there but no text
  EXPECT_EQ(list[3]["evidenceRefs"], Json::array());
  EXPECT_EQ(list[3]["visualEvidence"].size(), 4u);
  EXPECT_EQ(list[4]["evidenceRefs"], Json::array());
  EXPECT_EQ(list[4]["visualEvidence"].size(), 4u);
  EXPECT_EQ(list[5]["visualEvidence"], Json::array());
  EXPECT_EQ(list[5]["summary"], nullptr);
  EXPECT_EQ(list[5]["unitKind"], "pdf_page");
}

TEST_F(KnowledgeVisualBlocksTest, ADatabaseErrorIsTheAnswer) {
  block("b", "a.pdf", "'one'", 0, "NULL", "[]");  // a page that is no integer
  flush();
  auto answer = detail("src", "document-source");
  ASSERT_FALSE(answer.ok());
  EXPECT_FALSE(answer.error().empty());
}

// The rebuild modes by their names in any case, with their answers; the two
// modes that may call the visual model only after the confirmation; a null
// payload is the all-unset request (a full rebuild, not confirmed).
TEST_F(KnowledgeLibraryTest, RebuildModesAnswerByTheirTable) {
  const std::string policy = "uses the configured multimodal visual index model for images and scanned PDF pages";
  struct Case {
    Json payload;
    Json answer;
  } cases[] = {
      {Json{{"mode", " FullText "}, {"sourceId", "s1"}},
       Json{{"success", true}, {"mode", "fts"}, {"sourceId", "s1"}, {"visualIndexIncluded", false}}},
      {Json{{"mode", "fts"}, {"sourceId", "  "}},
       Json{{"success", true}, {"mode", "fts"}, {"sourceId", nullptr}, {"visualIndexIncluded", false}}},
      {Json{{"mode", "block_anchor_rebuild"}, {"includeVisualIndex", true}},
       Json{{"success", true}, {"mode", "canonicalBlocks"}, {"sourceId", nullptr}, {"visualIndexIncluded", false}}},
      {Json{{"mode", "Catalog"}, {"sourceId", "s1"}, {"includeVisualIndex", true}},
       Json{{"success", true},
            {"mode", "full"},
            {"sourceId", nullptr},
            {"visualIndexIncluded", true},
            {"visualIndexPolicy", policy}}},
      {Json{{"mode", "canonical_reparse"}, {"includeVisualIndex", true}}, Json{{"success", true},
                                                                               {"mode", "canonicalReparse"},
                                                                               {"sourceId", nullptr},
                                                                               {"visualIndexIncluded", true},
                                                                               {"visualIndexPolicy", policy}}},
  };
  for (const Case& c : cases) {
    auto answer = ipc_invoke(*state, "knowledge:rebuild-catalog", c.payload);
    ASSERT_TRUE(answer.ok()) << c.payload.dump() << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.payload.dump();
  }

  const std::string full_refusal =
      "full rebuild may call the visual index model; pass includeVisualIndex=true after user confirmation";
  EXPECT_EQ(ipc_invoke(*state, "knowledge:rebuild-catalog", nullptr).error(), full_refusal);
  EXPECT_EQ(ipc_invoke(*state, "knowledge:rebuild-catalog", Json{{"mode", "full"}}).error(), full_refusal);
  EXPECT_EQ(ipc_invoke(*state, "knowledge:rebuild-catalog", Json{{"mode", "canonicalReparse"}}).error(),
            "canonical reparse may call the visual index model; pass includeVisualIndex=true after user confirmation");
  EXPECT_EQ(ipc_invoke(*state, "knowledge:rebuild-catalog", Json{{"mode", "Everything"}}).error(),
            "不支持的重建模式: everything，可用值: full / fts / canonicalBlocks");
}

}  // namespace
}  // namespace zarvo
