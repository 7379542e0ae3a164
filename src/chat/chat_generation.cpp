// Running and storing one chat generation.
#include "chat/chat_generation.h"

#include "agent/provider_turn.h"
#include "app_state/store_access.h"
#include "core/local_program_work.h"
#include "core/runtime.h"
#include "events/stream_tally.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "llm_transport/chat_runtime_entries.h"
#include "memory/memory_maintenance.h"
#include "session/chat_session_context.h"
#include "torvane/chat_onboarding.h"

namespace zarvo {

std::string_view chat_generation_label(ChatGenerationKind kind) { return chat_generation_checkpoint_type(kind); }

std::string_view chat_generation_default_summary(ChatGenerationKind kind) {
  switch (kind) {
    case ChatGenerationKind::ChatSend: return "Chat response completed";
    case ChatGenerationKind::RuntimeQuery: return "Runtime query completed";
    case ChatGenerationKind::SessionBridge: return "Session bridge message completed";
    case ChatGenerationKind::AssistantDaemon: return "Assistant daemon handled request";
    case ChatGenerationKind::TorvaneRun: return "AI run completed";
    case ChatGenerationKind::WanderBrainstorm: return "Wander brainstorm completed";
  }
  return "Chat response completed";
}

Result<PreparedChatGeneration> prepare_chat_generation(const AppState& state,
                                                       const std::optional<std::string>& session_id) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  PreparedChatGeneration prepared;
  prepared.session_id = session_id ? *session_id : "session-" + std::to_string(now_millis());
  ZARVO_TRY_ASSIGN(prepared.agent_profile, with_store(state, [&](const AppStore& store) {
                     return session_context_type(store, prepared.session_id);
                   }));
  prepared.settings = std::move(settings);
  return prepared;
}

Result<ChatGenerationResult> run_chat_generation(AppState* app, AppState& state, const ChatGenerationRequest& request) {
  std::string summary = request.summary ? *request.summary : std::string(chat_generation_default_summary(request.kind));
  ZARVO_TRY_ASSIGN(PreparedChatGeneration prepared, prepare_chat_generation(state, request.session_id));
  // Who started the turn: a turn nested in a local program's work on this
  // thread (a channel it called) is that program's too. The turn hands it
  // to every tool call explicitly; the mark stays for what the thread runs.
  const bool from_local_program = request.origin.is_local_program() || doing_local_program_work();
  const LocalProgramWork started_by(from_local_program);
  // A broken registry only loses the running marks; the turn goes on.
  (void)begin_chat_runtime_entry(state, prepared.session_id);

  const std::string& title_text = is_blank(request.label) ? request.display_content : request.label;
  auto persist = [&](const std::string& reply, bool stopped) {
    return persist_turn_result(state, prepared.session_id, request.stored_user_text.value_or(request.message),
                               request.display_content, request.attachments, reply, request.persist_user_message,
                               request.kind, summary, turn_session_title(title_text, request.kind, request.title),
                               stopped);
  };

  std::optional<std::string> preset_reply;
  if (request.torvane_onboarding_check) {
    auto onboarding = handle_torvane_onboarding_turn(state, request.message);
    if (!onboarding.ok()) {
      (void)update_chat_runtime_entry(state, prepared.session_id, false, std::string(), onboarding.error());
      return std::move(onboarding).take_error();
    }
    if (*onboarding) preset_reply = std::move((*onboarding)->text);
  }
  PreparedTurn turn{prepared.session_id, prepared.agent_profile, prepared.settings, request.max_tool_rounds,
                    from_local_program};
  Result<ProviderTurnReply> turned =
      run_provider_turn(app, turn, request.message, request.model_config, request.attachments, preset_reply);
  // A turn that failed or was stopped sent no "runtime:done": its stream's
  // line is written here.
  trace_stream_tally(state, prepared.session_id);
  // A turn the user stopped ends the same way whether the turn noticed the
  // cancel itself (and failed) or finished first: the part of the reply the
  // window was shown is stored, marked as stopped, and nothing more.
  if (chat_runtime_status(state, prepared.session_id)) {
    std::string shown = chat_runtime_shown_text(state, prepared.session_id);
    (void)update_chat_runtime_entry(state, prepared.session_id, false, std::string(), std::string("cancelled"));
    if (request.persist_turn && !is_blank(shown)) ZARVO_TRY_STATUS(persist(shown, true));
    return Error{kChatGenerationCancelled, ErrorKind::Cancelled};
  }
  if (!turned.ok()) return std::move(turned).take_error();
  ProviderTurnReply reply = std::move(turned).value();
  if (!request.persist_turn) {
    (void)update_chat_runtime_entry(state, prepared.session_id, false, reply.reply, std::nullopt);
    return ChatGenerationResult{prepared.session_id, std::move(reply.reply), std::nullopt, reply.outside_wander};
  }
  ZARVO_TRY_ASSIGN(TurnResult stored, persist(reply.reply, false));
  (void)update_chat_runtime_entry(state, stored.session_id, false, reply.reply, std::nullopt);
  if (app) {
    AppState* target = app;
    std::string text = reply.reply;
    spawn_blocking_in(app->detached_work, [target, text] { maintenance_scan_task(*target, text); });
  }
  return ChatGenerationResult{stored.session_id, std::move(reply.reply), stored.title_update, reply.outside_wander};
}

}  // namespace zarvo
