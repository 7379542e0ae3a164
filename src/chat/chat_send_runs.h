// The store operations of a chat send around its agent run: the session it
// runs in, the refusal while the session already runs an agent, the run's
// registration, progress and end, and the closing of a session's runs when
// the user cancels. Each is one store lock section ending in the
// store-change epilogue when it changes the store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/runtime_records.h"
#include "session/chat_session_ensure.h"

namespace zarvo {

struct AppState;

// The session's newest active run of source "chat" or "runtime-query".
Result<std::optional<AgentRunRecord>> find_active_chat_run(const AppState& state, const std::string& session_id);
// "该会话已有 agent 正在运行：<runId> (<source>)".
std::string active_run_refusal(const AgentRunRecord& run);

struct SessionSkillsView {
  std::string context_type;
  std::vector<std::string> active_skills;
};
Result<SessionSkillsView> describe_session_skills(const AppState& state, const std::string& session_id);
// The payload's asset references (normalised) and the subjects named with "@".
Result<std::vector<Json>> load_message_asset_refs(const AppState& state, const std::string& message,
                                                  const std::string& display_text, const std::vector<Json>& given);
Result<std::string> read_session_context_type(const AppState& state, const std::string& session_id);

struct ChatRunRegistration {
  std::string session_id;
  std::string input_text;
  std::string request_id;
  bool has_attachment = false;
  size_t knowledge_reference_count = 0;
  size_t asset_reference_count = 0;
};
// Registers the send's run ("chat", queued then running, in the session's
// runtime mode), unless the session already has an active chat or
// runtime-query run: then the refusal text. The check and the registration
// are one lock section, so of two sends arriving together exactly one runs.
Result<AgentRunRecord> register_chat_agent_run(AppState& state, const ChatRunRegistration& registration);
// Fills the run's reference counts, known only once the send's references
// are read, and records its "responding" progress.
Status mark_chat_run_responding(AppState& state, const std::string& run_id, size_t knowledge_reference_count,
                                size_t asset_reference_count);

// "completed" with "chat response completed".
Status complete_chat_run(AppState& state, const std::string& run_id);
// "cancelled" when the text names a cancel, else "failed"; the text as error.
Status fail_chat_run(AppState& state, const std::string& run_id, const std::string& error);
// Every active run of the session "cancelled" with "chat generation cancelled".
Status cancel_session_chat_runs(AppState& state, const std::string& session_id);
// The most recently updated session's id; "tool-confirmation" without one.
Result<std::string> latest_session_id(const AppState& state);

}  // namespace zarvo
