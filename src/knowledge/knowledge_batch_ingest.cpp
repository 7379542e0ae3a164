// Batch ingest and batch deletion.
#include "knowledge/knowledge_batch_ingest.h"

#include "helpers/text_basics.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_note_deletion.h"
#include "knowledge/media_asset_ingest.h"
#include "knowledge/youtube_video_maintenance.h"

namespace zarvo {

Result<Json> ingest_knowledge_batch(const KnowledgeEventContext* events, AppState& state,
                                    const KnowledgeBatchIngestRequest& request) {
  const size_t size = request.entries.size() + request.document_sources.size() + request.media_assets.size();
  if (size == 0) return Error{"batch-ingest 不能为空"};
  if (size > kMaxBatchItems) return Error{"单次 batch-ingest 最多支持 " + std::to_string(kMaxBatchItems) + " 项"};
  Json results = Json::array();
  for (const auto& entry : request.entries) {
    ZARVO_TRY_ASSIGN(Json result, ingest_knowledge_entry(events, state, entry));
    results.push_back(Json{{"type", "entry"}, {"result", std::move(result)}});
  }
  for (const auto& source : request.document_sources) {
    ZARVO_TRY_ASSIGN(Json result, ingest_document_source(events, state, source));
    results.push_back(Json{{"type", "document-source"}, {"result", std::move(result)}});
  }
  for (const auto& media : request.media_assets) {
    ZARVO_TRY_ASSIGN(Json result, ingest_media_assets(events, state, media));
    results.push_back(Json{{"type", "media-assets"}, {"result", std::move(result)}});
  }
  const size_t count = results.size();
  return Json{{"success", true}, {"count", count}, {"results", std::move(results)}};
}

namespace {

std::string item_text(const Json& item, const char* key) {
  if (!item.is_object()) return {};
  auto found = item.find(key);
  if (found == item.end() || !found->is_string()) return {};
  return trim_text(found->get_ref<const std::string&>());
}

Result<Json> delete_item(const KnowledgeEventContext* events, AppState& state, const std::string& kind,
                         const std::string& id) {
  for (const char* note_kind : {"redbook-note", "link-article", "zhihu-answer", "zhihu-article", "wechat-article"})
    if (kind == note_kind) return delete_knowledge_note(events, state, id);
  if (kind == "youtube-video") return delete_youtube_video(events, state, id);
  if (kind == "document-source") return delete_document_source(events, state, id);
  return Json{{"success", false}, {"error", "不支持的知识库条目类型"}};
}

}  // namespace

Result<Json> delete_knowledge_batch(const KnowledgeEventContext* events, AppState& state, const Json& payload) {
  if (!payload.is_object() || !payload.contains("items") || !payload["items"].is_array())
    return Error{"knowledge delete batch requires `items`"};
  Json results = Json::array();
  size_t deleted = 0;
  for (const Json& item : payload["items"]) {
    const std::string id = item_text(item, "id");
    const std::string kind = item_text(item, "kind");
    if (id.empty()) {
      results.push_back(Json{{"id", ""}, {"kind", kind}, {"success", false}, {"error", "缺少知识库条目 ID"}});
      continue;
    }
    auto answer = delete_item(events, state, kind, id);
    if (!answer.ok()) {
      results.push_back(Json{{"id", id}, {"kind", kind}, {"success", false}, {"error", answer.error()}});
      continue;
    }
    const Json& value = answer.value();
    const bool success = value.contains("success") && value["success"] == true;
    if (success) ++deleted;
    results.push_back(Json{{"id", id},
                           {"kind", kind},
                           {"success", success},
                           {"error", value.contains("error") ? value["error"] : Json(nullptr)}});
  }
  const size_t total = results.size();
  return Json{{"success", deleted == total},
              {"deleted", deleted},
              {"failed", total - deleted},
              {"results", std::move(results)}};
}

}  // namespace zarvo
