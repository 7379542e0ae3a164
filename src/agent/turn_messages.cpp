// Preparing a turn's context and history lists.
#include "agent/turn_messages.h"

#include <utility>

#include "agent/held_out_turn_message.h"
#include "agent/llm_input_attachments.h"
#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/chat_records.h"
#include "records/session_context_record.h"
#include "session/history_messages.h"
#include "session/session_bundles.h"
#include "session/session_resume.h"

namespace zarvo {

namespace {

// The bundle's usable messages; empty when there is no bundle or none converts.
Result<std::vector<Json>> bundle_messages(const AppState& state, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(std::vector<Json> values, load_session_bundle(state.store_path, session_id));
  return history_to_provider_messages(values);
}

}  // namespace

Result<std::vector<Json>> stored_dialog_messages(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    std::vector<Json> out;
    for (const ChatMessageRecord& message :
         sorted_session_dialog_refs(store_list<ChatMessageRecord>(std::as_const(store)), session_id))
      out.push_back(Json{{"content", message.content}, {"role", message.role}});
    return out;
  });
}

Result<std::optional<std::string>> session_resume_summary(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
    for (const ChatSessionContextRecord& record : store_list<ChatSessionContextRecord>(std::as_const(store)))
      if (record.session_id == session_id && record.compacted_message_count > 0)
        return "[Session resume summary]\n" + record.summary +
               "\n\nUse this archived context together with the recent messages below.";
    return std::nullopt;
  });
}

Result<std::vector<Json>> resume_messages_from_store(const AppState& state, const std::string& session_id,
                                                     size_t limit) {
  return with_store(state,
                    [&](const AppStore& store) { return build_session_initial_context(store, session_id, limit); });
}

std::vector<Json> session_resume_messages(AppState& state, const std::optional<std::string>& session_id, size_t limit) {
  if (!session_id) return {};
  Result<std::vector<Json>> bundle = bundle_messages(state, *session_id);
  if (bundle.ok() && !bundle.value().empty()) {
    Result<std::optional<std::string>> summary = session_resume_summary(state, *session_id);
    return window_resume_messages(std::move(bundle).value(), summary.ok() ? summary.value() : std::nullopt, limit);
  }
  Result<std::vector<Json>> stored = resume_messages_from_store(state, *session_id, limit);
  return stored.ok() ? std::move(stored).value() : std::vector<Json>{};
}

Result<TurnMessages> load_turn_messages(AppState& state, const std::optional<std::string>& session_id) {
  TurnMessages lists;
  if (session_id) {
    ZARVO_TRY_ASSIGN(lists.history, bundle_messages(state, *session_id));
    if (lists.history.empty()) {
      ZARVO_TRY_ASSIGN(lists.history, stored_dialog_messages(state, *session_id));
    }
  }
  lists.context = session_resume_messages(state, session_id, kTurnResumeLimit);
  if (session_id) {
    // A chat send stored the user's message before its turn; the turn adds
    // the input itself, so the dialog read from the store leaves it out.
    drop_held_out_message(state, *session_id, lists.history);
    drop_held_out_message(state, *session_id, lists.context);
  }
  return lists;
}

Result<TurnMessages> prepare_turn_messages(AppState& state, const std::optional<std::string>& session_id,
                                           const std::string& text, const Json& attachments,
                                           const std::string& protocol, const std::string& model) {
  ZARVO_TRY_ASSIGN(TurnMessages lists, load_turn_messages(state, session_id));
  ZARVO_TRY_ASSIGN(LlmInputMessages input,
                   build_llm_input_attachments(text, attachments, protocol, model, attachment_search_folders(state)));
  lists.context.push_back(std::move(input.context_message));
  lists.history.push_back(std::move(input.history_message));
  return lists;
}

}  // namespace zarvo
