// The chat send, step by step.
#include "chat/chat_send.h"

#include "agent/held_out_turn_message.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "chat/chat_send_metadata.h"
#include "chat/chat_send_payload.h"
#include "chat/chat_send_runs.h"
#include "chat/chat_session_title.h"
#include "chat/chat_turn_inputs.h"
#include "chat/session_title_event.h"
#include "chat/turn_metadata_guard.h"
#include "core/local_program_work.h"
#include "core/runtime.h"
#include "events/event_sink.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "knowledge/knowledge_reference.h"
#include "llm_transport/chat_runtime_entries.h"
#include "llm_transport/turn_model_settings.h"
#include "logging/host_log.h"
#include "session/chat_attachment_registry.h"
#include "session/chat_session_context.h"
#include "torvane/torvane_chat_postprocess.h"

namespace zarvo {

namespace {

constexpr std::string_view kTorvaneContextPrefix = "context-session:torvane:";
constexpr size_t kNewSessionTitleChars = 15;

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// Once registered, the send's run is closed on every way out: the explicit
// ends below, or this guard when a step fails or a bug unwinds the send.
class RunCloser {
 public:
  RunCloser(AppState& state, std::string run_id) : state_(state), run_id_(std::move(run_id)) {}
  RunCloser(const RunCloser&) = delete;
  RunCloser& operator=(const RunCloser&) = delete;
  ~RunCloser() {
    if (open_) (void)fail_chat_run(state_, run_id_, "chat send ended before its turn finished");
  }
  Status fail(const Error& error) {
    open_ = false;
    (void)fail_chat_run(state_, run_id_, error.message);
    return error;
  }
  void complete() {
    open_ = false;
    (void)complete_chat_run(state_, run_id_);
  }
  const std::string& run_id() const { return run_id_; }

 private:
  AppState& state_;
  std::string run_id_;
  bool open_ = true;
};

// The held-out message is released when the send ends, however it ends.
class HeldOutMessage {
 public:
  HeldOutMessage(AppState& state, std::string session_id) : state_(state), session_id_(std::move(session_id)) {}
  HeldOutMessage(const HeldOutMessage&) = delete;
  HeldOutMessage& operator=(const HeldOutMessage&) = delete;
  ~HeldOutMessage() { release_turn_message(state_, session_id_); }
  void hold(const std::string& message_id) { hold_out_turn_message(state_, session_id_, message_id); }

 private:
  AppState& state_;
  std::string session_id_;
};


// What the send settles before its run is registered: the session, the
// message a retry asks again, the attachments and the text shown.
struct ChatSendStart {
  std::string session_id;
  std::string label;
  std::string display;
  std::optional<ChatMessageRecord> retried;
  std::optional<Json> attachment;
};

Result<ChatSendStart> open_chat_send(AppState& state, const ChatSendPayload& request, unsigned __int128 started) {
  ChatSendStart start;
  start.display = request.display_content.value_or(request.message);
  std::optional<std::string> title;
  if (!request.session_id)
    title = start.display.empty() ? std::string("New Chat")
                                  : std::string(text_char_prefix(start.display, kNewSessionTitleChars));
  ZARVO_TRY_ASSIGN(start.session_id, ensure_chat_session(state, request.session_id, title));
  start.label = "chat:send:" + start.session_id;
  log_timing(state, "ai", "chat:send-message:start", start.label, started,
             "chars=" + std::to_string(text_char_count(request.message)));
  // A failed turn asked again runs from the message it stored, which stays
  // the session's only copy of it.
  if (request.retry_last_message) {
    ZARVO_TRY_ASSIGN(start.retried, last_user_message_to_retry(state, start.session_id, request.message));
  }
  start.attachment = request.attachment;
  if (start.retried && !start.attachment) start.attachment = start.retried->attachment;
  if (start.retried && start.retried->display_content && start.display == request.message)
    start.display = *start.retried->display_content;
  return start;
}

// The answer language, the task hints with the skills they ask for, and the
// skills the session runs with.
Status settle_turn_context(AppState& state, const std::string& session_id, const ChatSendPayload& request,
                           const std::string& display) {
  ZARVO_TRY_STATUS(resolve_output_language(state, session_id, request.metadata));
  if (request.task_hints.is_object()) {
    ZARVO_TRY_ASSIGN(std::vector<std::string> requested,
                     apply_session_task_hints(state, session_id, request.task_hints));
    if (!requested.empty())
      log_debug(state, "[runtime][skills][chat][" + session_id + "] requested=" + join_names(requested));
  } else {
    ZARVO_TRY_STATUS(clear_chat_task_hints(state, session_id));
  }
  ZARVO_TRY_ASSIGN(SessionSkillsView skills, describe_session_skills(state, session_id));
  log_debug(state, "[runtime][skills][chat][" + session_id + "] activated=" +
                       (skills.active_skills.empty() ? std::string("none") : join_names(skills.active_skills)) +
                       " runtimeMode=" + skills.context_type);
  return ok_status();
}

Result<TurnReferences> collect_turn_references(AppState& state, const ChatSendPayload& request,
                                               const std::string& display) {
  TurnReferences out;
  out.member_id = request.member_id;
  out.task_intent = infer_task_intent(request.task_hints, request.message, display);
  for (const Json& value : request.knowledge_references)
    if (std::optional<Json> ref = normalize_knowledge_reference(value)) out.knowledge.push_back(std::move(*ref));
  std::vector<Json> given_assets;
  for (const Json& value : request.asset_references)
    if (std::optional<Json> ref = normalize_asset_reference(value)) given_assets.push_back(std::move(*ref));
  ZARVO_TRY_ASSIGN(out.assets, load_message_asset_refs(state, request.message, display, given_assets));
  return out;
}

// What the person typed is on the disk before the turn starts, so that no
// fault during a long turn loses it; the turn's own changes and its reply
// are then saved in one pass. A retry keeps the message stored before.
Status store_user_message(AppState& state, const ChatSendPayload& request, const ChatSendStart& start,
                          const TurnReferences& references, HeldOutMessage& held_out) {
  std::optional<Json> metadata = build_user_message_metadata(references.member_id, references.knowledge,
                                                             references.assets, references.task_intent);
  Result<std::string> stored = start.retried ? Result<std::string>(start.retried->id)
                                             : append_user_chat_message(state, start.session_id, request.message,
                                                                        start.display, start.attachment, metadata);
  ZARVO_TRY_STATUS(stored);
  held_out.hold(*stored);
  return wait_for_store_saved(state, kTypedChangeSaveLimit);
}

}  // namespace

Json start_chat_payload(const Json& payload) {
  ChatSendPayload request = read_chat_send_payload(payload);
  return Json{{"message", request.message},
              {"displayContent", request.display_content.value_or(request.message)},
              {"modelConfig", request.model_config.value_or(Json(nullptr))}};
}

ChatSendRequest build_chat_send_request(const std::string& session_id, const std::string& message,
                                        const std::string& display_text, const std::optional<Json>& model_config,
                                        const std::optional<Json>& attachment, WorkOrigin origin) {
  ChatSendRequest out{ChatGenerationRequest(origin)};
  out.request.message = message;
  out.request.display_content = display_text;
  out.request.session_id = session_id;
  out.request.attachments = attachment;
  out.request.model_config = model_config;
  out.request.persist_user_message = true;
  out.request.kind = ChatGenerationKind::ChatSend;
  out.torvane_context =
      session_id.size() >= kTorvaneContextPrefix.size() && starts_with(session_id, kTorvaneContextPrefix);
  out.request.torvane_onboarding_check = out.torvane_context;
  return out;
}

Result<bool> is_torvane_session(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) { return session_context_type(store, session_id) == "torvane"; });
}

Result<std::string> run_chat_send_turn(AppState& state, const ChatGenerationRequest& request,
                                       const std::string& message) {
  ZARVO_TRY_ASSIGN(ChatGenerationResult result, run_chat_generation(&state, state, request));
  ZARVO_TRY_STATUS(emit_session_title_updated(state, result, ChatGenerationKind::ChatSend));
  // The title is asked of the turn's model, on the same terms as the turn.
  std::optional<Json> title_config = request.model_config;
  if (title_config && (request.origin.is_local_program() || doing_local_program_work()))
    title_config = without_named_model_address(*title_config);
  spawn_session_title_generation(state, result.session_id, request.display_content, request.attachments, title_config);
  ZARVO_TRY_ASSIGN(bool torvane, is_torvane_session(state, result.session_id));
  if (torvane) {
    AppState* target = &state;
    std::string session_id = result.session_id;
    std::string display = request.display_content;
    std::string reply = result.response;
    std::string text = message;
    spawn_blocking_in(state.detached_work, [target, text, session_id, display, reply] {
      run_torvane_chat_postprocess(*target, text, session_id, display, reply);
    });
  }
  return std::move(result.response);
}

Status send_chat_message(AppState& state, const Json& payload) {
  unsigned __int128 started = now_millis_u128();
  ChatSendPayload request = read_chat_send_payload(payload);
  ZARVO_TRY_ASSIGN(ChatSendStart start, open_chat_send(state, request, started));
  // The attachments were staged in the space active now; the person may
  // switch spaces before the turn ends.
  Result<std::filesystem::path> attachment_registry = chat_attachment_registry_path(state);
  ZARVO_TRY_ASSIGN(AgentRunRecord run,
                   register_chat_agent_run(state, ChatRunRegistration{start.session_id, start.display, start.label,
                                                                      start.attachment.has_value(),
                                                                      request.knowledge_references.size(), 0}));
  RunCloser closer(state, run.id);

  if (Status settled = settle_turn_context(state, start.session_id, request, start.display); !settled.ok())
    return closer.fail(std::move(settled).take_error());
  Result<TurnReferences> references = collect_turn_references(state, request, start.display);
  if (!references.ok()) return closer.fail(std::move(references).take_error());
  TurnMetadataGuard turn_metadata(state, start.session_id);
  if (Status applied = turn_metadata.apply(*references); !applied.ok())
    return closer.fail(std::move(applied).take_error());

  HeldOutMessage held_out(state, start.session_id);
  if (Status stored = store_user_message(state, request, start, *references, held_out); !stored.ok())
    return closer.fail(std::move(stored).take_error());
  StoreWriteHold hold(state);

  ChatSendRequest send = build_chat_send_request(start.session_id, request.message, start.display, request.model_config,
                                                 start.attachment, WorkOrigin::of_this_thread());
  // The message is stored above, so the turn stores only its reply.
  send.request.persist_user_message = false;
  (void)mark_chat_run_responding(state, run.id, request.knowledge_references.size(), references->assets.size());

  Result<std::string> reply = run_chat_send_turn(state, send.request, request.message);
  if (Status restored = turn_metadata.restore(); !restored.ok()) return closer.fail(std::move(restored).take_error());
  if (!reply.ok()) return closer.fail(std::move(reply).take_error());
  closer.complete();
  if (send.torvane_context) emit_event("torvane:runner-message", Json(*reply));
  if (start.attachment) {
    ZARVO_TRY_ASSIGN(std::filesystem::path registry, std::move(attachment_registry));
    ZARVO_TRY_STATUS(commit_chat_attachments(registry, start.attachment, start.session_id));
  }
  log_timing(state, "ai", "chat:send-message:done", start.label, started, "status=ok");
  return ok_status();
}

}  // namespace zarvo
