// The knowledge routes of the assistant daemon's local HTTP listener, by
// which capture plug-ins and other programs on this machine hand entries to
// the knowledge ingest. The daemon mounts this and falls through on 404.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "http_utils/daemon_route_reply.h"
#include "json/json_write.h"

namespace zarvo {

struct KnowledgeApiAnswer {
  int status;
  Json body;
};

// "POST /api/knowledge/entries": 400 {"success": false, "error": "knowledge
// entry request 无法解析: …"} for an unreadable body, 400 with the import's
// error, else 200 with the import's answer. "POST /api/knowledge/media-assets",
// "/document-sources" and "/batch-ingest" the same for the media import, the
// document sources and the batch ("knowledge media assets request 无法解析:
// …", "knowledge document source request 无法解析: …", "knowledge batch
// request 无法解析: …"), and "/xhs/v2/entries" for the Xiaohongshu version 2
// acknowledgment ("xhs knowledge import v2 request 无法解析: …"), and
// "/zhihu/answers" and "/zhihu/articles" ("zhihu answer request 无法解析: …",
// "zhihu article request 无法解析: …").
// "GET /api/knowledge", "/api/knowledge/" and "/api/knowledge/health": 200
// with the knowledge import status, 400 {"success": false, "error": …} when
// it fails.
// Any other method or path: 404
// {"success": false, "error": "not found"}.
// With `through` (the daemon's road to the dispatcher) every route a
// channel carries runs that channel ("knowledge:health",
// "knowledge:ingest-entry", "knowledge:ingest-media-assets",
// "knowledge:ingest-document-source", "knowledge:batch-ingest",
// "knowledge:ingest-zhihu-answer", "knowledge:ingest-zhihu-article") with
// the body as its payload, after the body was read as the route's request.
KnowledgeApiAnswer serve_knowledge_import_api(AppState& state, const std::string& method, const std::string& path,
                                              const std::string& body_text, const DaemonChannelCall* through = nullptr);

}  // namespace zarvo
