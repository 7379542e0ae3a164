// The one door of a single captured knowledge entry: its kind decides
// whether the note import or the YouTube video import takes it.
#pragma once

#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

// The importer's answer, unchanged. `events` is none for callers with no one
// to tell (no events, catalog refresh or background transcription then).
// Refuses a blank kind ("knowledge entry kind 不能为空") and an unknown one
// ("暂不支持的 knowledge entry kind: <trimmed kind>") before anything else.
Result<Json> ingest_knowledge_entry(const KnowledgeEventContext* events, AppState& state,
                                    const KnowledgeEntryIngestRequest& request);

// Many entries at once, one answer per request in order, each what
// `ingest_knowledge_entry` answers for it after the ones before it. Each run
// of note entries goes through `import_knowledge_notes` (one hold of the
// folder, one announcement); every other entry goes alone.
std::vector<Result<Json>> ingest_knowledge_entries(const KnowledgeEventContext* events, AppState& state,
                                                   const std::vector<KnowledgeEntryIngestRequest>& requests);

}  // namespace zarvo
