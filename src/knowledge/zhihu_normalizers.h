// Zhihu answers (with their question) and column articles turned into one
// generic knowledge entry each, then imported as a note.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/knowledge_request_records.h"
#include "knowledge/zhihu_request_records.h"

namespace zarvo {

inline constexpr const char* kZhihuMainHost = "www.zhihu.com";
inline constexpr const char* kZhihuColumnHost = "zhuanlan.zhihu.com";

// The "zhihu-answer" / "zhihu-article" entry; pure functions of the request.
Result<KnowledgeEntryIngestRequest> normalize_zhihu_answer(const ZhihuAnswerIngestRequest& request);
Result<KnowledgeEntryIngestRequest> normalize_zhihu_article(const ZhihuArticleIngestRequest& request);

// Normalised, then imported by the entry import; its answer unchanged.
Result<Json> ingest_zhihu_answer(const KnowledgeEventContext* events, AppState& state,
                                 const ZhihuAnswerIngestRequest& request);
Result<Json> ingest_zhihu_article(const KnowledgeEventContext* events, AppState& state,
                                  const ZhihuArticleIngestRequest& request);

}  // namespace zarvo
