// Several knowledge ingest requests in one call: entries, then document
// sources, then media imports, each through its own operation.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

inline constexpr size_t kMaxBatchItems = 64;

// {"success": true, "count", "results": [{"type", "result"}]}. The size limit
// is checked before anything runs; the first failing request ends the batch
// with its text, and what ran before it stays.
Result<Json> ingest_knowledge_batch(const KnowledgeEventContext* events, AppState& state,
                                    const KnowledgeBatchIngestRequest& request);

// "knowledge:delete-batch": each item {id, kind} deleted by its kind's
// operation; {"success", "deleted", "failed", "results"}.
Result<Json> delete_knowledge_batch(const KnowledgeEventContext* events, AppState& state, const Json& payload);

}  // namespace zarvo
