// The knowledge ingest channels' bodies.
#include "commands/knowledge/knowledge_ingest_channels.h"

#include "helpers/json_members.h"
#include "knowledge/knowledge_import_status.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_library.h"
#include "knowledge/knowledge_note_deletion.h"
#include "knowledge/knowledge_request_records.h"
#include "knowledge/note_transcription.h"
#include "knowledge/outside_request_paths.h"

namespace zarvo {

namespace {

// A payload that is a string gives it trimmed; anything else the empty id.
std::string payload_id(const Json& payload) { return json_self_text(payload).value_or(""); }

}  // namespace

Result<Json> knowledge_ingest_entry(AppState& state, const Json& payload, ChannelCaller caller) {
  auto request = read_record_value<KnowledgeEntryIngestRequest>(payload);
  if (!request.ok()) return Error{"knowledge ingest entry payload 无效: " + request.error()};
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(confine_outside_entry_paths(state, request.value()));
  return ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, state, request.value());
}

Result<Json> knowledge_transcribe(AppState& state, const Json& payload) {
  return transcribe_note_now(kKnowledgeEventsToFrontEnd, state, payload_id(payload));
}

Result<Json> knowledge_list(AppState& state, const Json&) {
  (void)resume_pending_transcriptions(kKnowledgeEventsToFrontEnd, state, "knowledge-list");
  return list_knowledge_notes(state);
}

Result<Json> knowledge_list_page(AppState& state, const Json& payload) {
  (void)resume_pending_transcriptions(kKnowledgeEventsToFrontEnd, state, "knowledge-list-page");
  auto request = read_record_value<KnowledgeListPageRequest>(payload);
  if (!request.ok()) return Error{"knowledge list page payload 无效: " + request.error()};
  return list_knowledge_page(state, request.value());
}

Result<Json> knowledge_delete(AppState& state, const Json& payload) {
  return delete_knowledge_note(&kKnowledgeEventsToFrontEnd, state, payload_id(payload));
}

Result<Json> knowledge_health(AppState& state, const Json&) {
  return knowledge_import_api_status(state, kKnowledgeApiBodyBytes, kKnowledgeApiBatchItems);
}

}  // namespace zarvo
