// The document source channels' bodies.
#include "commands/knowledge/knowledge_document_source_channels.h"

#include "helpers/json_members.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

Result<Json> knowledge_ingest_document_source(AppState& state, const Json& payload) {
  auto request = read_record_value<KnowledgeDocumentSourceIngestRequest>(payload);
  if (!request.ok()) return Error{"knowledge ingest document source payload 无效: " + request.error()};
  return ingest_document_source(&kKnowledgeEventsToFrontEnd, state, request.value());
}

Result<Json> knowledge_docs_delete_source(AppState& state, const Json& payload) {
  return delete_document_source(&kKnowledgeEventsToFrontEnd, state, json_self_text(payload).value_or(""));
}

}  // namespace zarvo
