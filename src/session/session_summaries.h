// The derived views of a chat session: its summary (title, times, provider,
// model, mode, context binding, counts), the snapshot a resumed turn starts
// from, and the three JSON views of the session lists and pages. Everything
// only reads a store its caller has locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/chat_records.h"
#include "json/json_write.h"
#include "session/session_transcript_file_records.h"

namespace zarvo {

struct AppStore;

struct SessionChatSummary {
  std::string id;
  std::string title;
  std::string created_at;
  std::string updated_at;
};

struct SessionContextSummary {
  std::string context_type;
  std::optional<std::string> context_id;
  bool is_context_bound = false;
  std::optional<std::string> initial_context;
};

struct SessionSummary {
  SessionChatSummary chat_session;
  std::optional<std::string> provider;
  std::optional<std::string> model;
  std::string runtime_mode;
  std::optional<SessionContextSummary> context;
  int64_t message_count = 0;
  std::string summary;
  int64_t transcript_count = 0;
  int64_t checkpoint_count = 0;
};

struct SessionSnapshot {
  SessionSummary session;
  Json context_record;
  std::vector<Json> resume_messages;
  Json last_checkpoint;
};

// Milliseconds of a stored time: an integer above 10^12 as milliseconds, at
// most that as seconds, or an RFC 3339 date-time; 0 for anything else.
int64_t parse_time_millis(const std::string& text);

Json session_chat_summary_json(const SessionChatSummary& summary);
Json session_context_summary_json(const std::optional<SessionContextSummary>& summary);
Json session_summary_to_json(const SessionSummary& summary);
Json session_snapshot_json(const SessionSnapshot& snapshot);

SessionSummary build_session_summary(const AppStore& store, const ChatSessionRecord& session,
                                     const std::optional<SessionTranscriptFileMeta>& meta);
// None for an unknown id; without `resume`, the store's initial context (8).
std::optional<SessionSnapshot> session_summary_parts(const AppStore& store, const std::string& session_id,
                                                     const std::optional<SessionTranscriptFileMeta>& meta,
                                                     const std::optional<std::vector<Json>>& resume);
Json describe_chat_session(const AppStore& store, const ChatSessionRecord& session,
                           const std::optional<SessionTranscriptFileMeta>& meta);
Json session_summary_json(const AppStore& store, const std::string& session_id,
                          const std::optional<SessionTranscriptFileMeta>& meta);
Json session_detail_json(const AppStore& store, const std::string& session_id,
                         const std::optional<SessionTranscriptFileMeta>& meta,
                         const std::optional<std::vector<Json>>& resume);

}  // namespace zarvo
