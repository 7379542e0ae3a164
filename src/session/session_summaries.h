// The derived views of a chat session: its summary (title, times, provider,
// model, mode, context binding, counts), the snapshot a resumed turn starts
// from, and the three JSON views of the session lists and pages. Everything
// only reads a store its caller has locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"
#include "records/record.h"
#include "session/session_transcript_file_records.h"

namespace zarvo {

struct AppStore;

// The four views are sent only inside replies; their writers come from the
// record declarations (keys sorted in the value form, absent texts as null).
struct SessionChatSummary {
  std::string id;
  std::string title;
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "SessionChatSummary";
  template <class Self = SessionChatSummary>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id), field("title", &Self::title), field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

struct SessionContextSummary {
  std::string context_type;
  std::optional<std::string> context_id;
  bool is_context_bound = false;
  std::optional<std::string> initial_context;

  static constexpr std::string_view record_name = "SessionContextSummary";
  template <class Self = SessionContextSummary>
  static constexpr auto record_fields() {
    return std::tuple{field("contextType", &Self::context_type), field("contextId", &Self::context_id),
                      field("isContextBound", &Self::is_context_bound),
                      field("initialContext", &Self::initial_context)};
  }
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

  static constexpr std::string_view record_name = "SessionSummary";
  template <class Self = SessionSummary>
  static constexpr auto record_fields() {
    return std::tuple{field("chatSession", &Self::chat_session),
                      field("provider", &Self::provider),
                      field("model", &Self::model),
                      field("runtimeMode", &Self::runtime_mode),
                      field("context", &Self::context),
                      field("messageCount", &Self::message_count),
                      field("summary", &Self::summary),
                      field("transcriptCount", &Self::transcript_count),
                      field("checkpointCount", &Self::checkpoint_count)};
  }
};

struct SessionSnapshot {
  SessionSummary session;
  Json context_record;
  std::vector<Json> resume_messages;
  Json last_checkpoint;

  static constexpr std::string_view record_name = "SessionSnapshot";
  template <class Self = SessionSnapshot>
  static constexpr auto record_fields() {
    return std::tuple{field("session", &Self::session), field("contextRecord", &Self::context_record),
                      field("resumeMessages", &Self::resume_messages), field("lastCheckpoint", &Self::last_checkpoint)};
  }
};

// Milliseconds of a stored time: an integer above 10^12 as milliseconds, at
// most that as seconds, or an RFC 3339 date-time; 0 for anything else.
int64_t parse_time_millis(const std::string& text);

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
