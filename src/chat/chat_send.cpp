// The chat send, step by step.
#include "chat/chat_send.h"

#include "agent/held_out_turn_message.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "chat/chat_send_metadata.h"
#include "chat/chat_send_runs.h"
#include "chat/chat_session_title.h"
#include "chat/chat_turn_inputs.h"
#include "chat/session_title_event.h"
#include "core/runtime.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "knowledge/knowledge_reference.h"
#include "llm_transport/chat_runtime_entries.h"
#include "logging/host_log.h"
#include "session/chat_attachment_registry.h"
#include "session/chat_session_context.h"
#include "torvane/torvane_chat_postprocess.h"

namespace zarvo {

namespace {

constexpr std::string_view kTorvaneContextPrefix = "context-session:torvane:";
constexpr size_t kNewSessionTitleChars = 15;

std::optional<Json> member_value(const Json& payload, const char* key) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end()) return std::nullopt;
  return *it;
}

std::vector<Json> array_elements(const Json& payload, const char* key) {
  std::optional<Json> value = member_value(payload, key);
  if (!value || !value->is_array()) return {};
  return value->get<std::vector<Json>>();
}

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

}  // namespace

Json start_chat_payload(const Json& payload) {
  std::string message = json_non_empty_string(payload, "message").value_or("");
  std::string display = json_non_empty_string(payload, "displayContent").value_or(message);
  return Json{{"message", message},
              {"displayContent", display},
              {"modelConfig", member_value(payload, "modelConfig").value_or(Json(nullptr))}};
}

ChatSendRequest build_chat_send_request(const std::string& session_id, const std::string& message,
                                        const std::string& display_text, const std::optional<Json>& model_config,
                                        const std::optional<Json>& attachment) {
  ChatSendRequest out;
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
  spawn_session_title_generation(state, result.session_id, request.display_content, request.attachments,
                                 request.model_config);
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
  std::string message = json_non_empty_string(payload, "message").value_or("");
  std::string display = json_non_empty_string(payload, "displayContent").value_or(message);
  std::optional<std::string> given_session = json_non_empty_string(payload, "sessionId");
  std::optional<std::string> title;
  if (!given_session)
    title = display.empty() ? std::string("New Chat") : std::string(text_char_prefix(display, kNewSessionTitleChars));

  ZARVO_TRY_ASSIGN(std::string session_id, ensure_chat_session(state, given_session, title));
  const std::string label = "chat:send:" + session_id;
  log_timing(state, "ai", "chat:send-message:start", label, started,
             "chars=" + std::to_string(text_char_count(message)));

  // A failed turn asked again runs from the message it stored, which stays
  // the session's only copy of it.
  std::optional<ChatMessageRecord> retried;
  if (json_bool_member(payload, "retryLastMessage").value_or(false)) {
    ZARVO_TRY_ASSIGN(retried, last_user_message_to_retry(state, session_id, message));
  }
  std::optional<Json> attachment = select_input_attachments(payload);
  if (retried && !attachment) attachment = retried->attachment;
  if (retried && retried->display_content && display == message) display = *retried->display_content;
  // The attachments were staged in the space active now; the person may
  // switch spaces before the turn ends.
  Result<std::filesystem::path> attachment_registry = chat_attachment_registry_path(state);
  std::vector<Json> raw_knowledge = array_elements(payload, "knowledgeReferences");
  ZARVO_TRY_ASSIGN(AgentRunRecord run, register_chat_agent_run(state, ChatRunRegistration{session_id, display, label,
                                                                                          attachment.has_value(),
                                                                                          raw_knowledge.size(), 0}));
  RunCloser closer(state, run.id);

  if (Status language = resolve_output_language(state, session_id, member_value(payload, "metadata")); !language.ok())
    return closer.fail(std::move(language).take_error());

  Json task_hints = member_value(payload, "taskHints").value_or(Json(nullptr));
  if (task_hints.is_object()) {
    Result<std::vector<std::string>> requested = apply_session_task_hints(state, session_id, task_hints);
    if (!requested.ok()) return closer.fail(std::move(requested).take_error());
    if (!requested->empty())
      log_debug(state, "[runtime][skills][chat][" + session_id + "] requested=" + join_names(*requested));
  } else if (Status cleared = clear_chat_task_hints(state, session_id); !cleared.ok()) {
    return closer.fail(std::move(cleared).take_error());
  }
  std::optional<std::string> task_intent = infer_task_intent(task_hints, message, display);

  Result<SessionSkillsView> skills = describe_session_skills(state, session_id);
  if (!skills.ok()) return closer.fail(std::move(skills).take_error());
  log_debug(state, "[runtime][skills][chat][" + session_id + "] activated=" +
                       (skills->active_skills.empty() ? std::string("none") : join_names(skills->active_skills)) +
                       " runtimeMode=" + skills->context_type);

  std::vector<Json> knowledge_refs;
  for (const Json& value : raw_knowledge)
    if (std::optional<Json> ref = normalize_knowledge_reference(value)) knowledge_refs.push_back(std::move(*ref));
  std::vector<Json> given_assets;
  for (const Json& value : array_elements(payload, "assetReferences"))
    if (std::optional<Json> ref = normalize_asset_reference(value)) given_assets.push_back(std::move(*ref));
  Result<std::vector<Json>> asset_refs = load_message_asset_refs(state, message, display, given_assets);
  if (!asset_refs.ok()) return closer.fail(std::move(asset_refs).take_error());
  std::optional<std::string> member_id = member_mention_id(payload);

  std::optional<TurnMetadataRestore> restore;
  if (member_id || !knowledge_refs.empty() || task_intent || !asset_refs->empty()) {
    Result<TurnMetadataRestore> applied =
        apply_turn_references(state, member_id, session_id, knowledge_refs, *asset_refs, task_intent);
    if (!applied.ok()) return closer.fail(std::move(applied).take_error());
    restore = std::move(applied).value();
  }

  HeldOutMessage held_out(state, session_id);
  std::optional<Json> message_metadata =
      build_user_message_metadata(member_id, knowledge_refs, *asset_refs, task_intent);
  Result<std::string> stored =
      retried ? Result<std::string>(retried->id)
              : append_user_chat_message(state, session_id, message, display, attachment, message_metadata);
  if (!stored.ok()) {
    if (restore) (void)restore_session_metadata(state, *restore, session_id);
    return closer.fail(std::move(stored).take_error());
  }
  held_out.hold(*stored);
  // What the person typed is on the disk before the turn starts, so that no
  // fault during a long turn loses it; the turn's own changes and its reply
  // are then saved in one pass.
  if (Status saved = wait_for_store_saved(state, kTypedChangeSaveLimit); !saved.ok()) {
    if (restore) (void)restore_session_metadata(state, *restore, session_id);
    return closer.fail(std::move(saved).take_error());
  }
  StoreWriteHold hold(state);

  std::optional<Json> model_config = member_value(payload, "modelConfig");
  if (model_config && model_config->is_null()) model_config.reset();
  ChatSendRequest send = build_chat_send_request(session_id, message, display, model_config, attachment);
  // The message is stored above, so the turn stores only its reply.
  send.request.persist_user_message = false;
  (void)mark_chat_run_responding(state, run.id, raw_knowledge.size(), asset_refs->size());

  Result<std::string> reply = run_chat_send_turn(state, send.request, message);
  if (restore) {
    if (Status restored = restore_session_metadata(state, *restore, session_id); !restored.ok())
      return closer.fail(std::move(restored).take_error());
  }
  if (!reply.ok()) return closer.fail(std::move(reply).take_error());
  closer.complete();
  if (send.torvane_context) emit_event("torvane:runner-message", Json(*reply));
  if (attachment) {
    ZARVO_TRY_ASSIGN(std::filesystem::path registry, std::move(attachment_registry));
    ZARVO_TRY_STATUS(commit_chat_attachments(registry, attachment, session_id));
  }
  log_timing(state, "ai", "chat:send-message:done", label, started, "status=ok");
  return ok_status();
}

}  // namespace zarvo
