// The daemon's knowledge import routes.
#include "knowledge/knowledge_import_api.h"

#include "knowledge/document_sources.h"
#include "knowledge/knowledge_batch_ingest.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_import_status.h"
#include "knowledge/knowledge_request_records.h"
#include "knowledge/media_asset_ingest.h"
#include "knowledge/outside_request_paths.h"
#include "knowledge/xhs_entry_import_v2.h"
#include "knowledge/zhihu_normalizers.h"
#include "json/json_parse.h"

namespace zarvo {

namespace {

KnowledgeApiAnswer refusal(int status, std::string text) {
  return KnowledgeApiAnswer{status, Json{{"success", false}, {"error", std::move(text)}}};
}

// The body read as the route's request: 400 with `unreadable` and the
// reader's message, 400 with the operation's error, else 200. Through the
// daemon the operation is the route's channel, run by the dispatcher.
template <class Request>
KnowledgeApiAnswer serve_request(AppState& state, const std::string& body_text, const std::string& unreadable,
                                 Result<Json> (*operation)(const KnowledgeEventContext*, AppState&, const Request&),
                                 const DaemonChannelCall* through, std::string_view channel) {
  auto request = read_record_text<Request>(body_text);
  if (!request.ok()) return refusal(400, unreadable + request.error());
  Result<Json> answer = Error{""};
  if (through && !channel.empty()) {
    auto payload = parse_bounded_json(body_text);
    if (!payload.ok()) return refusal(400, unreadable + payload.error());
    answer = (*through)(channel, *payload);
  } else {
    answer = operation(&kKnowledgeEventsToFrontEnd, state, request.value());
  }
  if (!answer.ok()) return refusal(400, answer.error());
  return KnowledgeApiAnswer{200, std::move(answer.value())};
}

// Every local file a request names lies in the workspace before the
// operation runs: these routes only ever serve callers outside the window.
template <class Request, Status (*Gate)(AppState&, const Request&),
          Result<Json> (*Operation)(const KnowledgeEventContext*, AppState&, const Request&)>
Result<Json> confined(const KnowledgeEventContext* events, AppState& state, const Request& request) {
  ZARVO_TRY_STATUS(Gate(state, request));
  return Operation(events, state, request);
}

// The acknowledgment needs no state and sends nothing.
Result<Json> acknowledge_xhs_entry_v2(const KnowledgeEventContext*, AppState&,
                                      const XhsKnowledgeEntryImportV2Request& request) {
  return import_xhs_entry_v2(request);
}

}  // namespace

KnowledgeApiAnswer serve_knowledge_import_api(AppState& state, const std::string& method, const std::string& path,
                                              const std::string& body_text, const DaemonChannelCall* through) {
  if (method == "GET" && (path == "/api/knowledge" || path == "/api/knowledge/" || path == "/api/knowledge/health")) {
    auto status = through ? (*through)("knowledge:health", Json::object())
                          : knowledge_import_api_status(state, kKnowledgeApiBodyBytes, kKnowledgeApiBatchItems);
    if (!status.ok()) return refusal(400, status.error());
    return KnowledgeApiAnswer{200, std::move(status.value())};
  }
  if (method == "POST" && path == "/api/knowledge/entries")
    return serve_request(state, body_text, "knowledge entry request 无法解析: ",
                         &confined<KnowledgeEntryIngestRequest, confine_outside_entry_paths, ingest_knowledge_entry>,
                         through, "knowledge:ingest-entry");
  if (method == "POST" && path == "/api/knowledge/media-assets")
    return serve_request(
        state, body_text, "knowledge media assets request 无法解析: ",
        &confined<KnowledgeMediaAssetIngestRequest, confine_outside_media_asset_paths, ingest_media_assets>, through,
        "knowledge:ingest-media-assets");
  if (method == "POST" && path == "/api/knowledge/document-sources")
    return serve_request(
        state, body_text, "knowledge document source request 无法解析: ",
        &confined<KnowledgeDocumentSourceIngestRequest, confine_outside_document_source_paths, ingest_document_source>,
        through, "knowledge:ingest-document-source");
  if (method == "POST" && path == "/api/knowledge/batch-ingest")
    return serve_request(state, body_text, "knowledge batch request 无法解析: ",
                         &confined<KnowledgeBatchIngestRequest, confine_outside_batch_paths, ingest_knowledge_batch>,
                         through, "knowledge:batch-ingest");
  // No channel carries the version 2 acknowledgment.
  if (method == "POST" && path == "/api/knowledge/xhs/v2/entries")
    return serve_request(state, body_text, "xhs knowledge import v2 request 无法解析: ", &acknowledge_xhs_entry_v2,
                         nullptr, "");
  if (method == "POST" && path == "/api/knowledge/zhihu/answers")
    return serve_request(state, body_text, "zhihu answer request 无法解析: ",
                         &confined<ZhihuAnswerIngestRequest, confine_outside_zhihu_answer_paths, ingest_zhihu_answer>,
                         through, "knowledge:ingest-zhihu-answer");
  if (method == "POST" && path == "/api/knowledge/zhihu/articles")
    return serve_request(state, body_text, "zhihu article request 无法解析: ",
                         &confined<ZhihuArticleIngestRequest, confine_outside_zhihu_article_paths, ingest_zhihu_article>,
                         through, "knowledge:ingest-zhihu-article");
  return refusal(404, "not found");
}

}  // namespace zarvo
