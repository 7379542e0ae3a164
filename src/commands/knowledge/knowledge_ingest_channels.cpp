// The knowledge ingest channels' bodies.
#include "commands/knowledge/knowledge_ingest_channels.h"

#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

Result<Json> knowledge_ingest_entry(AppState& state, const Json& payload) {
  auto request = read_record_value<KnowledgeEntryIngestRequest>(payload);
  if (!request.ok()) return Error{"knowledge ingest entry payload 无效: " + request.error()};
  return ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, state, request.value());
}

}  // namespace zarvo
