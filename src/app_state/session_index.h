// The session files' own records: one entry of the index "index.json", the
// artifacts file of one session, and one line of a session file.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/chat_records.h"
#include "records/record.h"
#include "records/session_context_record.h"
#include "records/session_runtime_records.h"

namespace zarvo {

struct SessionIndexEntry {
  std::string id;
  std::string title;
  std::string created_at;
  std::string updated_at;
  std::optional<Json> metadata;
  bool archived = false;
  std::optional<int64_t> archived_at;
  bool starred = false;
  int64_t message_count = 0;
  std::optional<std::string> working_directory;

  bool operator==(const SessionIndexEntry&) const = default;

  static constexpr std::string_view record_name = "SessionIndexEntry";
  template <class Self = SessionIndexEntry>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("title", &Self::title),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("metadata", &Self::metadata, kDefault),
        field("archived", &Self::archived, kDefault),
        field("archivedAt", &Self::archived_at, kDefault),
        field("starred", &Self::starred, kDefault),
        field("messageCount", &Self::message_count, kDefault),
        field("workingDirectory", &Self::working_directory, kDefault),
    };
  }
};

// One session's rows between the store's flat lists and its files; also the
// content of its artifacts file.
struct PersistedSessionArtifacts {
  std::string session_id;
  std::string updated_at;
  std::vector<ChatMessageRecord> chat_messages;
  std::vector<SessionTranscriptRecord> session_transcript_records;
  std::vector<SessionCheckpointRecord> session_checkpoints;
  std::vector<SessionToolResultRecord> session_tool_results;

  bool operator==(const PersistedSessionArtifacts&) const = default;

  static constexpr std::string_view record_name = "PersistedSessionArtifacts";
  static constexpr bool record_defaults = true;
  template <class Self = PersistedSessionArtifacts>
  static constexpr auto record_fields() {
    return std::tuple{
        field("sessionId", &Self::session_id),
        field("updatedAt", &Self::updated_at),
        field("chatMessages", &Self::chat_messages),
        field("sessionTranscriptRecords", &Self::session_transcript_records),
        field("sessionCheckpoints", &Self::session_checkpoints),
        field("sessionToolResults", &Self::session_tool_results),
    };
  }
};

using SessionRowGroup = PersistedSessionArtifacts;

// One line of a session file, tagged by its "type" member.
using SessionFileEntry = std::variant<ChatSessionRecord, ChatMessageRecord, ChatSessionContextRecord,
                                      SessionTranscriptRecord, SessionCheckpointRecord, SessionToolResultRecord>;

// The index entry of a session: its own members, `messageCount` as given and
// `workingDirectory` the trimmed, non-blank text of its metadata key
// "workingDirectory". The entry's `archived` says a session was taken out of
// the store (its file moved to "archived"), so the entry of a session of the
// store is never so marked; one the app archived where it stands (a finished
// brand analysis) keeps its `archivedAt`.
SessionIndexEntry session_index_entry(const ChatSessionRecord& session, int64_t message_count);
// The session header an index entry of the store stands for: archived, with
// that time, when the entry has an `archivedAt` without being archived.
ChatSessionRecord session_from_index_entry(const SessionIndexEntry& entry);

// Compiled once, in the .cpp beside this header.
extern template struct Codec<SessionIndexEntry>;
extern template struct Codec<PersistedSessionArtifacts>;

}  // namespace zarvo
