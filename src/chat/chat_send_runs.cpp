// Sessions and agent runs of chat sends in the store.
#include "chat/chat_send_runs.h"

#include <utility>

#include "app_state/store_access.h"
#include "chat/chat_turn_inputs.h"
#include "agent_runs/agent_runs.h"
#include "session/chat_session_context.h"
#include "skills/session_skills.h"
#include "skills/skill_context.h"

namespace zarvo {

namespace {

const std::vector<std::string_view> kChatRunSources{"chat", "runtime-query"};

Status as_status(Result<bool> done) {
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

}  // namespace

Result<std::optional<AgentRunRecord>> find_active_chat_run(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    return find_agent_run_for_session(store, session_id, kChatRunSources);
  });
}

std::string active_run_refusal(const AgentRunRecord& run) {
  return "该会话已有 agent 正在运行：" + run.id + " (" + run.source + ")";
}

Result<SessionSkillsView> describe_session_skills(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    SessionSkillsView view;
    view.context_type = session_context_type(store, session_id);
    std::optional<Json> metadata;
    for (const ChatSessionRecord& session : store_list<ChatSessionRecord>(std::as_const(store)))
      if (session.id == session_id) {
        metadata = session.metadata;
        break;
      }
    for (auto& [name, description] : session_active_skills(store_list<SkillRecord>(store), view.context_type, metadata))
      view.active_skills.push_back(std::move(name));
    return view;
  });
}

Result<std::vector<Json>> load_message_asset_refs(const AppState& state, const std::string& message,
                                                  const std::string& display_text, const std::vector<Json>& given) {
  return with_store(state, [&](const AppStore& store) {
    return collect_message_asset_refs(store_list<SubjectRecord>(store), message, display_text, given);
  });
}

Result<std::string> read_session_context_type(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) { return session_context_type(store, session_id); });
}

Result<AgentRunRecord> register_chat_agent_run(AppState& state, const ChatRunRegistration& registration) {
  Result<Result<AgentRunRecord>> done = change_store(state, [&](AppStore& store) {
    using Out = StoreChange<Result<AgentRunRecord>>;
    if (auto running = find_agent_run_for_session(store, registration.session_id, kChatRunSources))
      return Out{Error{active_run_refusal(*running), ErrorKind::Refused}, false};
    AgentRunStart start;
    start.source = "chat";
    start.runtime_mode = session_context_type(store, registration.session_id);
    start.session_id = registration.session_id;
    start.input_summary = registration.input_text;
    start.metadata = Json{{"requestId", registration.request_id},
                          {"channel", "chat:send-message"},
                          {"hasAttachment", registration.has_attachment},
                          {"knowledgeReferenceCount", registration.knowledge_reference_count},
                          {"assetReferenceCount", registration.asset_reference_count}};
    return Out{start_agent_run(store, start), true};
  });
  if (!done.ok()) return std::move(done).take_error();
  return std::move(done).value();
}

Status mark_chat_run_responding(AppState& state, const std::string& run_id, size_t knowledge_reference_count,
                                size_t asset_reference_count) {
  return as_status(change_store(state, [&](AppStore& store) {
    AgentRunRecord* run = agent_run_to_change(store, run_id);
    if (run && run->metadata.is_object()) {
      run->metadata["knowledgeReferenceCount"] = knowledge_reference_count;
      run->metadata["assetReferenceCount"] = asset_reference_count;
    }
    record_agent_run_progress(store, run_id, "responding", std::string("agent loop running"), std::nullopt);
    return true;
  }));
}

Status complete_chat_run(AppState& state, const std::string& run_id) {
  return as_status(change_store(state, [&](AppStore& store) {
    finish_agent_run(store, run_id, "completed", std::string("chat response completed"), std::nullopt);
    return true;
  }));
}

Status fail_chat_run(AppState& state, const std::string& run_id, const std::string& error) {
  return as_status(change_store(state, [&](AppStore& store) {
    classify_agent_run_error(store, run_id, error);
    return true;
  }));
}

Status cancel_session_chat_runs(AppState& state, const std::string& session_id) {
  return as_status(change_store(state, [&](AppStore& store) {
    close_agent_runs_for_session(store, session_id, std::string("chat generation cancelled"));
    return true;
  }));
}

Result<std::string> latest_session_id(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return latest_confirmation_key(store); });
}

}  // namespace zarvo
