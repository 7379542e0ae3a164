// The torvane runner's turns.
#include "commands/torvane/runner_turns.h"

#include "app_state/app_state.h"
#include "chat/chat_generation.h"
#include "commands/torvane/torvane_run_request.h"
#include "events/event_sink.h"
#include "torvane/run_artifacts.h"
#include "torvane/torvane_sessions.h"

namespace zarvo {

Result<Json> run_torvane_turn(AppState& state, const std::string& prompt, const std::string& source,
                              const std::string& session_id, const std::string& title, const std::string& context_id,
                              const std::optional<std::string>& automation_kind,
                              const std::optional<std::string>& automation_id, WorkOrigin origin,
                              const std::string& execution_id) {
  ZARVO_TRY_ASSIGN(std::string ensured,
                   ensure_torvane_turn_session(state, session_id, title, context_id, automation_kind, automation_id));
  (void)ensured;
  ChatGenerationRequest request = build_ai_run_request(source, session_id, prompt, title, false, origin);
  ZARVO_TRY_ASSIGN(ChatGenerationResult result, run_chat_generation(&state, state, request));
  std::string kind = classify_torvane_output_kind(prompt, source);
  ZARVO_TRY_ASSIGN(std::vector<Json> artifacts,
                   save_torvane_run_artifact(state, kind, session_id, prompt, result.response, source, execution_id));
  ZARVO_TRY_STATUS(record_torvane_run_work_item(state, source, prompt, result.session_id, kind, artifacts, title));
  emit_event("torvane:runner-message",
             Json{{"sessionId", result.session_id}, {"artifactKind", kind}, {"artifacts", artifacts}});
  return Json{{"success", true},
              {"sessionId", result.session_id},
              {"response", std::move(result.response)},
              {"artifactKind", kind},
              {"artifacts", std::move(artifacts)}};
}

Result<Json> run_torvane_runner_now(AppState& state, const std::string& prompt, const std::string& source) {
  ZARVO_TRY_ASSIGN(std::string space_id, read_active_space_id(state));
  return run_torvane_turn(state, prompt, source, torvane_singleton_session_id(space_id), "Torvane",
                          torvane_singleton_context_id(space_id), std::nullopt, std::nullopt,
                          WorkOrigin::of_this_thread());
}

Result<Json> run_torvane_automation_job(AppState& state, const std::string& prompt, const std::string& source,
                                        const std::optional<std::string>& automation_kind,
                                        const std::optional<std::string>& automation_id, const std::string& title,
                                        WorkOrigin origin, const std::string& execution_id) {
  std::string turn_title = torvane_automation_title(title);
  ZARVO_TRY_ASSIGN(std::string session_id,
                   ensure_torvane_automation_session(state, automation_kind, automation_id, turn_title));
  ZARVO_TRY_ASSIGN(std::string space_id, read_active_space_id(state));
  return run_torvane_turn(state, prompt, source, session_id, turn_title, torvane_singleton_context_id(space_id),
                          automation_kind, automation_id, origin, execution_id);
}

}  // namespace zarvo
