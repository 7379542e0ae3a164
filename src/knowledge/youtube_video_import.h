// Importing a YouTube video entry into the knowledge base.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

// Not built yet: answers "YouTube video import not available".
Result<Json> import_youtube_video(const KnowledgeEventContext* events, AppState& state,
                                  const KnowledgeEntryIngestRequest& request);

}  // namespace zarvo
