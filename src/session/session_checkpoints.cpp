// Appending checkpoints and transcript records to the store.
#include "session/session_checkpoints.h"

#include <utility>

#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "records/session_runtime_records.h"

namespace zarvo {

namespace {

// A runtime record's lineage members, from the session's metadata.
template <class Row>
void set_session_lineage(Row& record, const AppStore& store, const std::string& session_id) {
  SessionRuntimeLineage lineage = session_runtime_lineage(store_list<ChatSessionRecord>(store), session_id);
  record.runtime_id = std::move(lineage.runtime_id);
  record.parent_runtime_id = std::move(lineage.parent_runtime_id);
  record.source_task_id = std::move(lineage.source_task_id);
}

}  // namespace

SessionRuntimeLineage session_runtime_lineage(const std::vector<ChatSessionRecord>& sessions,
                                              const std::string& session_id) {
  for (const ChatSessionRecord& session : sessions) {
    if (session.id != session_id) continue;
    if (!session.metadata || !session.metadata->is_object()) return {};
    const Json& m = *session.metadata;
    return {json_string_member(m, "runtimeId"), json_string_member(m, "parentRuntimeId"),
            json_string_member(m, "sourceTaskId")};
  }
  return {};
}

SessionToolResultRecord new_session_tool_result(const AppStore& store, const std::string& session_id) {
  SessionToolResultRecord record;
  // As checkpoints are, so that a save that drops repeated records keeps
  // two results of one millisecond.
  record.id = make_id("tool-result");
  record.session_id = session_id;
  set_session_lineage(record, store, session_id);
  return record;
}

void append_session_checkpoint(AppStore& store, const std::string& session_id, const std::string& checkpoint_type,
                               std::string summary, Json payload) {
  SessionCheckpointRecord record;
  // Ids come from make_id so that two records of one millisecond stay apart
  // when a save drops repeated records.
  record.id = make_id("checkpoint");
  record.session_id = session_id;
  set_session_lineage(record, std::as_const(store), session_id);
  record.checkpoint_type = checkpoint_type;
  record.summary = std::move(summary);
  record.payload = std::move(payload);
  record.created_at = now_millis();
  append_session_row(store, std::move(record));
}

void append_session_transcript_record(AppStore& store, const std::string& session_id, const std::string& record_type,
                                      const std::string& role, std::string content, Json payload) {
  SessionTranscriptRecord record;
  record.id = make_id("transcript");
  record.session_id = session_id;
  record.record_type = record_type;
  record.role = role;
  record.content = std::move(content);
  record.payload = std::move(payload);
  record.created_at = now_millis();
  append_session_row(store, std::move(record));
}

}  // namespace zarvo
