// The derived views of a chat session, read from a locked store.
#include "session/session_summaries.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_texts.h"
#include "records/session_runtime_records.h"
#include "session/chat_session_context.h"
#include "session/chat_sessions.h"
#include "session/context_stats.h"
#include "session/history_messages.h"
#include "session/session_queries.h"
#include "session/session_resume.h"

namespace zarvo {

namespace {

constexpr int64_t kMillisThreshold = 1'000'000'000'000;
constexpr size_t kResumeWindow = 8;

const Json* metadata_object(const ChatSessionRecord& session) {
  return session.metadata && session.metadata->is_object() ? &*session.metadata : nullptr;
}

std::optional<std::string> member_text_as_is(const Json* object, const char* key) {
  if (!object) return std::nullopt;
  auto it = object->find(key);
  if (it == object->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> summary_model(const ChatSessionRecord& session,
                                         const std::optional<SessionTranscriptFileMeta>& meta) {
  const Json* metadata = metadata_object(session);
  // A blank "model" does not fall back to "modelName": the metadata said it.
  auto chosen = member_text_as_is(metadata, "model");
  if (!chosen) chosen = member_text_as_is(metadata, "modelName");
  if (auto text = trimmed_non_blank(chosen)) return text;
  return meta ? trimmed_non_blank(meta->model_name) : std::nullopt;
}

std::optional<SessionContextSummary> summary_context(const ChatSessionRecord& session) {
  const Json* metadata = metadata_object(session);
  auto type = member_text_as_is(metadata, "contextType");
  if (!type) type = context_type_from_session_id(session.id);
  if (!type) return std::nullopt;
  SessionContextSummary context;
  context.context_type = *type;
  context.context_id = member_text_as_is(metadata, "contextId");
  if (!context.context_id) context.context_id = context_id_from_session_id(session.id);
  auto bound = metadata ? json_bool_member(*metadata, "isContextBound") : std::nullopt;
  context.is_context_bound = bound ? *bound : !(!context.context_id && context.context_type == "chat");
  context.initial_context = trimmed_non_blank(member_text_as_is(metadata, "initialContext"));
  return context;
}

// The keys the list, page and resume views share with the summary.
Json summary_members(const SessionSummary& summary) {
  Json summary_value = record_to_value(summary);
  Json out = Json::object();
  for (const char* key : {"chatSession", "provider", "model", "runtimeMode"}) out[key] = summary_value[key];
  out["contextBinding"] = summary_value["context"];
  return out;
}

}  // namespace

int64_t parse_time_millis(const std::string& text) {
  const std::string trimmed = trim_text(text);
  if (trimmed.empty()) return 0;
  if (auto number = parse_signed_decimal(trimmed)) {
    if (*number > kMillisThreshold) return *number;
    int64_t millis = 0;
    if (__builtin_mul_overflow(*number, int64_t{1000}, &millis)) return std::numeric_limits<int64_t>::min();
    return millis;
  }
  const bool date_time = trimmed.size() > 10 && (trimmed[10] == 'T' || trimmed[10] == 't' || trimmed[10] == ' ');
  if (!date_time) return 0;
  return parse_timestamp_millis(trimmed).value_or(0);
}

SessionSummary build_session_summary(const AppStore& store, const ChatSessionRecord& session,
                                     const std::optional<SessionTranscriptFileMeta>& meta) {
  SessionSummary summary;
  const int64_t meta_messages = meta ? meta->message_count : 0;
  const int64_t dialog = static_cast<int64_t>(
      session_dialog_message_refs(store_list<ChatMessageRecord>(std::as_const(store)), session.id).size());
  summary.message_count = std::max(dialog, meta_messages);
  summary.transcript_count = std::max(count_session_rows<SessionTranscriptRecord>(store, session.id), meta_messages);
  summary.checkpoint_count = count_session_rows<SessionCheckpointRecord>(store, session.id);

  summary.chat_session.id = session.id;
  summary.chat_session.title = session.title;
  summary.chat_session.created_at = !is_blank(session.created_at) ? session.created_at
                                    : meta                        ? meta->created_at
                                                                  : std::string();
  summary.chat_session.updated_at = meta && parse_time_millis(meta->updated_at) > parse_time_millis(session.updated_at)
                                        ? meta->updated_at
                                        : session.updated_at;

  summary.provider = trimmed_non_blank(member_text_as_is(metadata_object(session), "provider"));
  if (!summary.provider && meta) summary.provider = trimmed_non_blank(meta->protocol);
  summary.model = summary_model(session, meta);
  summary.runtime_mode = session_context_type(store, session.id);
  summary.summary = first_user_message_text(store, session.id);
  summary.context = summary_context(session);
  return summary;
}

std::optional<SessionSnapshot> session_summary_parts(const AppStore& store, const std::string& session_id,
                                                     const std::optional<SessionTranscriptFileMeta>& meta,
                                                     const std::optional<std::vector<Json>>& resume) {
  const ChatSessionRecord* session = find_chat_session(std::as_const(store), session_id);
  if (!session) return std::nullopt;
  SessionSnapshot parts;
  parts.session = build_session_summary(store, *session, meta);
  parts.context_record = session_context_summary(store, session_id);
  parts.resume_messages = resume ? *resume : build_session_initial_context(store, session_id, kResumeWindow);
  auto last = latest_session_checkpoint(store, session_id);
  parts.last_checkpoint = last ? record_to_value(*last) : Json(nullptr);
  return parts;
}

Json describe_chat_session(const AppStore& store, const ChatSessionRecord& session,
                           const std::optional<SessionTranscriptFileMeta>& meta) {
  SessionSummary summary = build_session_summary(store, session, meta);
  Json out = summary_members(summary);
  Json value = record_to_value(summary);
  for (const char* key : {"messageCount", "summary", "transcriptCount", "checkpointCount"}) out[key] = value[key];
  out["id"] = session.id;
  out["context"] = session_context_summary(store, session.id);
  return out;
}

Json session_summary_json(const AppStore& store, const std::string& session_id,
                          const std::optional<SessionTranscriptFileMeta>& meta) {
  auto parts = session_summary_parts(store, session_id, meta, std::nullopt);
  if (!parts) return nullptr;
  Json out = summary_members(parts->session);
  out["session"] = record_to_value(parts->session);
  out["context"] = parts->context_record;
  out["transcript"] = list_session_transcript_records(store, session_id, false, std::nullopt);
  out["checkpoints"] = list_session_checkpoints(store, session_id, false, std::nullopt, std::nullopt);
  out["toolResults"] = list_session_tool_results(store, session_id, false, std::nullopt, std::nullopt);
  return out;
}

Json session_detail_json(const AppStore& store, const std::string& session_id,
                         const std::optional<SessionTranscriptFileMeta>& meta,
                         const std::optional<std::vector<Json>>& resume) {
  auto parts = session_summary_parts(store, session_id, meta, resume);
  if (!parts) return nullptr;
  Json out = summary_members(parts->session);
  Json value = record_to_value(parts->session);
  out["session"] = value;
  out["context"] = parts->context_record;
  out["summary"] = value["summary"];
  out["messageCount"] = value["messageCount"];
  out["resumeMessages"] = parts->resume_messages;
  out["lastCheckpoint"] = parts->last_checkpoint;
  return out;
}

}  // namespace zarvo
