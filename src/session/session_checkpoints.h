// Adding a session's runtime records to the store: checkpoints and
// transcript records, stamped with a fresh id and the current time, and the
// runtime lineage that checkpoints and tool results carry. The caller holds the store lock and
// schedules the save; nothing here prunes, saves or fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"

namespace zarvo {

struct AppStore;

// The runtime and task a session works for, copied from its metadata.
struct SessionRuntimeLineage {
  std::optional<std::string> runtime_id;
  std::optional<std::string> parent_runtime_id;
  std::optional<std::string> source_task_id;

  bool operator==(const SessionRuntimeLineage&) const = default;
};

// The first session with exactly this id: each of "runtimeId",
// "parentRuntimeId" and "sourceTaskId" of its metadata object when it is a
// JSON string (as it stands, "" included); none otherwise.
SessionRuntimeLineage session_runtime_lineage(const std::vector<ChatSessionRecord>& sessions,
                                              const std::string& session_id);

struct SessionToolResultRecord;

// A tool result of the session, not yet appended: a "tool-result-<ms>" id,
// the session and its lineage; the caller fills in the call.
SessionToolResultRecord new_session_tool_result(const AppStore& store, const std::string& session_id);

// Appends one checkpoint ("checkpoint-<ms>" id, the session's lineage).
void append_session_checkpoint(AppStore& store, const std::string& session_id, const std::string& checkpoint_type,
                               std::string summary, Json payload);
// Appends one transcript record ("transcript-<ms>" id, no lineage).
void append_session_transcript_record(AppStore& store, const std::string& session_id, const std::string& record_type,
                                      const std::string& role, std::string content, Json payload);

}  // namespace zarvo
