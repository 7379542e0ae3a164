// The knowledge library's three fixed lists: the first 200 catalog items of
// one kind, most recently updated first, each reshaped into the item form of
// its view (notes, videos, document sources).
#include "knowledge/knowledge_library.h"

#include "knowledge/document_source_confirm.h"
#include "knowledge_index/catalog_page.h"
#include "knowledge_index/sandbox_unread_sources.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace {

constexpr uint64_t kFixedListLimit = 200;

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

template <class Mapping>
Result<Json> fixed_list(AppState& state, const char* kind, Mapping&& to_item) {
  KnowledgeCatalogPageRequest request;
  request.kind = kind;
  request.limit = kFixedListLimit;
  ZARVO_TRY_ASSIGN(KnowledgeCatalogPage page, query_knowledge_catalog_page(state, request));
  Json list = Json::array();
  for (const KnowledgeCatalogSummary& item : page.items) list.push_back(to_item(item));
  return list;
}

Json note_list_item(const KnowledgeCatalogSummary& item) {
  // A note with a video lists its cover image under `video`: the catalog
  // keeps no video file, only whether there is one.
  Json video = item.has_video && item.cover_url ? Json(*item.cover_url) : Json();
  return Json{{"id", item.item_id},
              {"type", optional_json(item.note_type)},
              {"sourceUrl", optional_json(item.source_url)},
              {"title", item.title},
              {"author", item.author},
              {"authorId", optional_json(item.author_id)},
              {"authorUrl", optional_json(item.author_url)},
              {"content", ""},
              {"excerpt", item.preview_text},
              {"siteName", optional_json(item.site_name)},
              {"captureKind", optional_json(item.capture_kind)},
              {"htmlFile", nullptr},
              {"htmlFileUrl", nullptr},
              {"images", Json::array()},
              {"tags", item.tags},
              {"cover", optional_json(item.cover_url)},
              {"video", std::move(video)},
              {"videoUrl", nullptr},
              {"transcript", nullptr},
              {"transcriptionStatus", optional_json(item.status)},
              {"stats", Json{{"likes", 0}, {"collects", nullptr}}},
              {"createdAt", item.created_at},
              {"folderPath", optional_json(item.folder_path)}};
}

Json video_list_item(const KnowledgeCatalogSummary& item) {
  return Json{{"id", item.item_id},
              {"videoId", item.item_id},
              {"videoUrl", optional_json(item.source_url)},
              {"title", item.title},
              {"originalTitle", nullptr},
              {"description", item.preview_text},
              {"summary", item.preview_text},
              {"thumbnailUrl", optional_json(item.thumbnail_url)},
              {"hasSubtitle", item.has_transcript},
              {"subtitleContent", nullptr},
              {"status", optional_json(item.status)},
              {"createdAt", item.created_at},
              {"folderPath", optional_json(item.folder_path)}};
}

Json document_source_list_item(const KnowledgeCatalogSummary& item) {
  return Json{{"id", item.item_id},
              {"kind", "tracked-folder"},
              {"name", item.title},
              {"rootPath", optional_json(item.root_path)},
              {"locked", false},
              {"indexing", item.status == "indexing"},
              {"indexError", nullptr},
              {"fileCount", item.file_count},
              {"sampleFiles", item.sample_files},
              {"createdAt", item.created_at},
              {"updatedAt", item.updated_at}};
}

}  // namespace

Result<Json> list_knowledge_notes(AppState& state) { return fixed_list(state, "redbook-note", note_list_item); }

Result<Json> list_youtube_videos(AppState& state) { return fixed_list(state, "youtube-video", video_list_item); }

Result<Json> list_document_sources(AppState& state) {
  ZARVO_TRY_ASSIGN(Json list, fixed_list(state, "document-source", document_source_list_item));
  mark_unread_document_sources(state, list, "id");
  if (list.empty()) return list;
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(const std::set<std::string> sandbox_unread, sources_unread_for_sandbox(db));
  for (Json& item : list)
    if (sandbox_unread.count(item.value("id", ""))) item["partlyRead"] = kSandboxUnreadNote;
  return list;
}

}  // namespace zarvo
