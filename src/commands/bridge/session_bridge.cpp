// The session bridge channels.
#include "commands/bridge/session_bridge.h"

#include <algorithm>
#include <map>

#include "app_state/session_list_order.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_access.h"
#include "chat/agent_run_after_error.h"
#include "chat/chat_generation.h"
#include "chat/chat_send_metadata.h"
#include "commands/chat_sessions_wander/session_store_ops.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "records/chat_records.h"
#include "agent_runs/agent_runs.h"
#include "scheduler/background_task_listing.h"
#include "session/chat_session_lifecycle.h"
#include "session/session_bridge_views.h"
#include "session/session_transcript_writing.h"

namespace zarvo {

namespace {

std::optional<std::string> optional_text(const Json& payload, const char* key) {
  std::string text = bridge_payload_text(payload, key);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<SessionTranscriptFileMeta> transcript_meta(const AppState& state, const std::string& session_id) {
  auto meta = get_session_transcript_meta(state.store_path, session_id);
  return meta.ok() ? *meta : std::nullopt;
}

// `shown`: what the run's input reads as; `title`, when the caller gave one,
// the run's name by its purpose.
Result<AgentRunRecord> register_bridge_agent_run(AppState& state, const std::string& runtime_mode,
                                                 const std::string& session_id, const std::string& task_id,
                                                 const std::string& shown, const std::string& title) {
  return change_store(state, [&](AppStore& store) {
    AgentRunStart start;
    start.source = "session-bridge";
    start.runtime_mode = runtime_mode;
    start.session_id = session_id;
    start.task_id = task_id;
    start.input_summary = shown;
    start.metadata = Json{{"channel", "session-bridge:send-message"}, {"taskId", task_id}};
    if (!title.empty()) start.metadata["title"] = title;
    return start_agent_run(store, start);
  });
}

void mark_bridge_agent_responding(AppState& state, const std::string& run_id) {
  (void)change_store(state, [&](AppStore& store) {
    record_agent_run_progress(store, run_id, "responding", std::string("session bridge agent running"), std::nullopt);
    return true;
  });
}

void complete_bridge_agent_run(AppState& state, const std::string& run_id) {
  (void)change_store(state, [&](AppStore& store) {
    finish_agent_run(store, run_id, "completed", std::string("session bridge agent completed"), std::nullopt);
    return true;
  });
}

}  // namespace

std::string bridge_payload_text(const Json& payload, const char* key) {
  const Json* value = find_member(payload, key);
  if (!value || !value->is_string()) return {};
  return trim_text(value->get_ref<const std::string&>());
}

Result<Json> send_bridge_message(AppState& state, const Json& payload) {
  std::string session_id = bridge_payload_text(payload, "sessionId");
  std::string message = bridge_payload_text(payload, "message");
  std::optional<std::string> task_id = optional_text(payload, "taskId");
  const Json* metadata = find_member(payload, "metadata");
  if (!session_id.empty()) {
    std::optional<Json> given = metadata ? std::optional<Json>(*metadata) : std::nullopt;
    ZARVO_TRY_STATUS(resolve_output_language(state, session_id, given));
  }
  std::string runtime_mode = bridge_payload_text(payload, "runtimeMode");
  if (runtime_mode.empty() && metadata && metadata->is_object())
    runtime_mode = bridge_payload_text(*metadata, "runtimeMode");
  if (runtime_mode.empty()) runtime_mode = "default";

  // A message the app wrote for itself (an analysis's instructions) may come
  // with the words the session and the run show for it instead.
  std::string display = bridge_payload_text(payload, "displayMessage");
  if (display.empty()) display = message;

  ChatGenerationRequest request(WorkOrigin::of_this_thread());
  request.message = message;
  request.display_content = display;
  request.label = display;
  request.session_id = session_id;
  request.kind = ChatGenerationKind::SessionBridge;
  if (const Json* config = find_member(payload, "modelConfig")) request.model_config = *config;
  if (const Json* attachment = find_member(payload, "attachment")) {
    request.attachments = *attachment;
  } else if (const Json* attachments = find_member(payload, "attachments")) {
    request.attachments = *attachments;
  }
  const Json* persist = find_member(payload, "persistUserMessage");
  request.persist_user_message = persist && persist->is_boolean() && persist->get<bool>();

  std::optional<std::string> run_id;
  if (task_id) {
    ZARVO_TRY_ASSIGN(AgentRunRecord run, register_bridge_agent_run(state, runtime_mode, session_id, *task_id, display,
                                                                   bridge_payload_text(payload, "title")));
    run_id = run.id;
    mark_bridge_agent_responding(state, *run_id);
  }
  auto turn = run_chat_generation(&state, state, request);
  if (!turn.ok()) {
    if (run_id) (void)close_agent_run_after_error(state, *run_id, turn.error());
    return std::move(turn).take_error();
  }
  if (run_id) complete_bridge_agent_run(state, *run_id);
  return Json{{"accepted", true},
              {"agentRunId", run_id ? Json(*run_id) : Json()},
              {"response", turn->response},
              {"sessionId", turn->session_id}};
}

Result<Json> list_bridge_sessions(AppState& state) {
  ZARVO_TRY_ASSIGN(std::vector<ChatSessionRecord> sessions,
                   with_store(state, [](const AppStore& store) { return store_list<ChatSessionRecord>(store); }));
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const ChatSessionRecord& a, const ChatSessionRecord& b) { return a.updated_at > b.updated_at; });
  std::map<std::string, SessionTranscriptFileMeta> metas;
  for (const auto& session : sessions) {
    if (auto meta = transcript_meta(state, session.id)) metas.emplace(session.id, *meta);
  }
  return with_store(state, [&](const AppStore& store) {
    Json entries = Json::array();
    for (const auto& session : sessions) {
      auto meta = metas.find(session.id);
      entries.push_back(bridge_session_entry(
          store, session, meta == metas.end() ? std::nullopt : std::optional<SessionTranscriptFileMeta>(meta->second)));
    }
    return entries;
  });
}

Result<Json> get_bridge_session(AppState& state, const Json& payload) {
  std::string session_id = bridge_payload_text(payload, "sessionId");
  std::optional<SessionTranscriptFileMeta> meta;
  if (!session_id.empty()) meta = transcript_meta(state, session_id);
  return with_store(state, [&](const AppStore& store) {
    return bridge_session_detail(store, session_id, list_background_tasks(store, true), meta);
  });
}

Result<Json> create_bridge_session(AppState& state, const Json& payload) {
  std::string title = bridge_payload_text(payload, "title");
  if (title.empty()) title = "Session Bridge";
  std::optional<Json> metadata;
  if (const Json* given = find_member(payload, "metadata")) metadata = *given;
  std::string made;
  ZARVO_TRY_ASSIGN(Json entry, change_store(state, [&](AppStore& store) {
                     ChatSessionRecord created = create_chat_session(store, title, metadata);
                     made = created.id;
                     mark_session_records_whole(store, created.id);
                     note_session_timed(store, store_list<ChatSessionRecord>(std::as_const(store)).size() - 1);
                     return bridge_session_entry(std::as_const(store), created, std::nullopt);
                   }));
  ZARVO_TRY_STATUS(saved_or_session_taken_back(state, made));
  return entry;
}

Json session_bridge_status() {
  return Json{{"authToken", ""},   {"enabled", true},      {"host", "127.0.0.1"},
              {"httpBaseUrl", ""}, {"lastError", nullptr}, {"listening", false},
              {"port", 0},         {"subscriberCount", 0}, {"websocketUrl", ""}};
}

}  // namespace zarvo
