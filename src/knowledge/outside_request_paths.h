// The local files a knowledge request from outside the window names (the
// daemon's knowledge routes, its channel calls): every cover, picture,
// video, media item, copied file and tracked folder given as a local path or
// a "file://" address is taken only inside the workspace, a folder to track
// also inside a folder already registered as a document source. Addresses
// on the web and data addresses are not local and pass.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge/knowledge_request_records.h"
#include "knowledge/zhihu_request_records.h"

namespace zarvo {

Status confine_outside_entry_paths(AppState& state, const KnowledgeEntryIngestRequest& request);
Status confine_outside_media_asset_paths(AppState& state, const KnowledgeMediaAssetIngestRequest& request);
Status confine_outside_document_source_paths(AppState& state, const KnowledgeDocumentSourceIngestRequest& request);
Status confine_outside_batch_paths(AppState& state, const KnowledgeBatchIngestRequest& request);
// A Zhihu capture's pictures, as the note it becomes names them.
Status confine_outside_zhihu_answer_paths(AppState& state, const ZhihuAnswerIngestRequest& request);
Status confine_outside_zhihu_article_paths(AppState& state, const ZhihuArticleIngestRequest& request);

}  // namespace zarvo
