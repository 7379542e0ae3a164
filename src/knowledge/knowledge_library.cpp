// Knowledge library operations over the knowledge index.
#include "knowledge/knowledge_library.h"

#include "helpers/text_basics.h"
#include "knowledge_index/catalog_page.h"
#include "knowledge_index/index_jobs.h"

namespace zarvo {

namespace {

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

Json rebuild_answer(const char* mode, const std::optional<std::string>& source_id, bool visual) {
  Json answer{{"success", true},
              {"mode", mode},
              {"sourceId", optional_json(source_id)},
              {"visualIndexIncluded", visual}};
  if (visual)
    answer["visualIndexPolicy"] = "uses the configured multimodal visual index model for images and scanned PDF pages";
  return answer;
}

}  // namespace

Result<Json> list_knowledge_page(AppState& state, const KnowledgeListPageRequest& request) {
  KnowledgeCatalogPageRequest query;
  query.cursor = request.cursor;
  query.limit = request.limit.value_or(60);
  query.kind = request.kind;
  query.query = request.query;
  query.sort = request.sort;
  ZARVO_TRY_ASSIGN(KnowledgeCatalogPage page, query_knowledge_catalog_page(state, query));
  return knowledge_catalog_page_json(page);
}

Result<Json> get_knowledge_index_status(AppState& state) { return knowledge_index_status(state); }

Result<Json> rebuild_knowledge_catalog(AppState& state, const KnowledgeRebuildCatalogRequest& request) {
  // Readiness runs on every call, also one refused below; a rebuild the
  // index could not be made ready for, or whose work could not be recorded,
  // answers that failure, never a success.
  Status ready = ensure_knowledge_index_ready(state);
  const std::string mode = text_ascii_lower(trim_view(request.mode.value_or("full")));
  std::optional<std::string> source_id;
  if (request.source_id && !is_blank(*request.source_id)) source_id = request.source_id;
  const bool visual = request.include_visual_index.value_or(false);
  auto marked = [&](KnowledgeIndexJob job, const char* answered_mode, bool with_visual) -> Result<Json> {
    ZARVO_TRY_STATUS(ready);
    ZARVO_TRY_STATUS(mark_index_job(state, job, "manual-rebuild"));
    return rebuild_answer(answered_mode, with_visual ? std::nullopt : source_id, with_visual);
  };
  if (mode == "fts" || mode == "fulltext" || mode == "full_text")
    return marked({KnowledgeIndexJobKind::fts_rebuild, source_id}, "fts", false);
  if (mode == "blocks" || mode == "canonicalblocks" || mode == "canonical_blocks" || mode == "block_anchor_rebuild")
    return marked({KnowledgeIndexJobKind::block_anchor_rebuild, source_id}, "canonicalBlocks", false);
  if (mode == "full" || mode == "catalog" || mode == "full_rebuild") {
    if (!visual)
      return Error{
          "full rebuild may call the visual index model; pass includeVisualIndex=true after user confirmation"};
    return marked({KnowledgeIndexJobKind::full_rebuild, std::nullopt}, "full", true);
  }
  if (mode == "canonicalreparse" || mode == "canonical_reparse") {
    if (!visual)
      return Error{
          "canonical reparse may call the visual index model; pass includeVisualIndex=true after user confirmation"};
    return marked({KnowledgeIndexJobKind::canonical_reparse, std::nullopt}, "canonicalReparse", true);
  }
  return Error{"不支持的重建模式: " + mode + "，可用值: full / fts / canonicalBlocks"};
}

}  // namespace zarvo
