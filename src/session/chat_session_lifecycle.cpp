// Chat session lifecycle on a store its caller has locked.
#include "session/chat_session_lifecycle.h"

#include <algorithm>
#include <utility>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "records/session_context_record.h"
#include "records/session_runtime_records.h"
#include "session/chat_session_context.h"
#include "session/chat_sessions.h"

namespace zarvo {

namespace {

// Ids come from make_id: plain millisecond ids repeat within a millisecond,
// and a fork copies many messages at once.
ChatSessionRecord new_session(const std::string& title, std::optional<Json> metadata) {
  ChatSessionRecord session;
  session.created_at = now_millis_text();
  session.updated_at = session.created_at;
  session.id = make_id("session");
  session.title = title;
  session.metadata = std::move(metadata);
  return session;
}

}  // namespace

std::string normalize_session_title(const std::string& title) {
  std::string trimmed = trim_text(title);
  return trimmed.empty() ? "New Chat" : trimmed;
}

ChatSessionRecord create_chat_session(AppStore& store, const std::string& title, std::optional<Json> metadata) {
  ChatSessionRecord session = new_session(normalize_session_title(title), std::move(metadata));
  session_rows_for_change<ChatSessionRecord>(store, session.id).push_back(session);
  return session;
}

std::optional<ChatSessionRecord> rename_chat_session(AppStore& store, const std::string& session_id,
                                                     const std::string& title) {
  std::string normalized = normalize_session_title(title);
  ChatSessionRecord* session = find_chat_session(store, session_id);
  if (!session) return std::nullopt;
  session->title = std::move(normalized);
  session->updated_at = now_millis_text();
  return *session;
}

bool set_chat_session_metadata(AppStore& store, const std::string& session_id, std::optional<Json> metadata) {
  ChatSessionRecord* session = find_chat_session(store, session_id);
  if (!session) return false;
  session->metadata = std::move(metadata);
  session->updated_at = now_millis_text();
  return true;
}

ChatSessionRecord create_context_bound_session(AppStore& store, const std::string& context_type,
                                               const std::string& context_id, const std::string& title,
                                               const std::optional<std::string>& initial_context) {
  ChatSessionRecord created = create_chat_session(store, title, std::nullopt);
  apply_advisor_discussion_context(created, context_type, context_id, initial_context);
  if (ChatSessionRecord* stored = find_chat_session(store, created.id)) *stored = created;
  return created;
}

ChatSessionRecord ensure_context_session(AppStore& store, const std::string& context_type,
                                         const std::string& context_id, const std::string& title,
                                         const std::optional<std::string>& initial_context) {
  const std::string id = "context-session:" + context_type + ":" + path_to_slug(context_id);
  auto& sessions = session_rows_for_change<ChatSessionRecord>(store, id);
  auto found = new_chat_session_record(sessions, id, normalize_session_title(title));
  ChatSessionRecord& session = sessions[found.index];
  apply_advisor_discussion_context(session, context_type, context_id, initial_context);
  session.updated_at = now_millis_text();
  return session;
}

std::optional<ChatSessionFork> fork_chat_session(AppStore& store, const std::string& session_id) {
  const ChatSessionRecord* source = find_chat_session(std::as_const(store), session_id);
  if (!source) return std::nullopt;
  ChatSessionRecord fork = new_session(source->title + " (Fork)", source->metadata);
  const std::string& fork_time = fork.created_at;

  ChatSessionFork result;
  result.transcript_count = count_session_rows<SessionTranscriptRecord>(store, session_id);
  result.checkpoint_count = count_session_rows<SessionCheckpointRecord>(store, session_id);
  session_rows_for_change<ChatSessionRecord>(store, fork.id).push_back(fork);

  auto& messages = session_rows_for_change<ChatMessageRecord>(store, fork.id);
  std::vector<ChatMessageRecord> copies;
  for (const auto& message : messages) {
    if (message.session_id != session_id) continue;
    ChatMessageRecord copy = message;
    copy.id = make_id("message");
    copy.session_id = fork.id;
    copy.created_at = fork_time;
    copies.push_back(std::move(copy));
  }
  messages.insert(messages.end(), std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));

  auto& contexts = session_rows_for_change<ChatSessionContextRecord>(store, fork.id);
  auto context = std::find_if(contexts.begin(), contexts.end(),
                              [&](const ChatSessionContextRecord& c) { return c.session_id == session_id; });
  if (context != contexts.end()) {
    ChatSessionContextRecord copy = *context;
    copy.session_id = fork.id;
    copy.updated_at = fork_time;
    contexts.push_back(std::move(copy));
  }
  result.session = std::move(fork);
  return result;
}

void delete_chat_session_records(AppStore& store, const std::string& session_id) {
  remove_session_records(store, {session_id});
}

std::optional<std::string> resolve_session_id_or_latest(const AppStore& store,
                                                        const std::optional<std::string>& session_id) {
  if (session_id) {
    std::string trimmed = trim_text(*session_id);
    if (!trimmed.empty() && trimmed != "latest") return trimmed;
  }
  if (store_list<ChatSessionRecord>(std::as_const(store)).empty()) return std::nullopt;
  return latest_confirmation_key(store);
}

}  // namespace zarvo
