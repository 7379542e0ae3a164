// The daemon's knowledge import routes.
#include "knowledge/knowledge_import_api.h"

#include "knowledge/document_sources.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_request_records.h"
#include "knowledge/media_asset_ingest.h"

namespace zarvo {

namespace {

KnowledgeApiAnswer refusal(int status, std::string text) {
  return KnowledgeApiAnswer{status, Json{{"success", false}, {"error", std::move(text)}}};
}

}  // namespace

KnowledgeApiAnswer serve_knowledge_import_api(AppState& state, const std::string& method, const std::string& path,
                                              const std::string& body_text) {
  if (method == "POST" && path == "/api/knowledge/entries") {
    auto request = read_record_text<KnowledgeEntryIngestRequest>(body_text);
    if (!request.ok()) return refusal(400, "knowledge entry request 无法解析: " + request.error());
    auto answer = ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, state, request.value());
    if (!answer.ok()) return refusal(400, answer.error());
    return KnowledgeApiAnswer{200, std::move(answer.value())};
  }
  if (method == "POST" && path == "/api/knowledge/media-assets") {
    auto request = read_record_text<KnowledgeMediaAssetIngestRequest>(body_text);
    if (!request.ok()) return refusal(400, "knowledge media assets request 无法解析: " + request.error());
    auto answer = ingest_media_assets(&kKnowledgeEventsToFrontEnd, state, request.value());
    if (!answer.ok()) return refusal(400, answer.error());
    return KnowledgeApiAnswer{200, std::move(answer.value())};
  }
  if (method == "POST" && path == "/api/knowledge/document-sources") {
    auto request = read_record_text<KnowledgeDocumentSourceIngestRequest>(body_text);
    if (!request.ok()) return refusal(400, "knowledge document source request 无法解析: " + request.error());
    auto answer = ingest_document_source(&kKnowledgeEventsToFrontEnd, state, request.value());
    if (!answer.ok()) return refusal(400, answer.error());
    return KnowledgeApiAnswer{200, std::move(answer.value())};
  }
  return refusal(404, "not found");
}

}  // namespace zarvo
