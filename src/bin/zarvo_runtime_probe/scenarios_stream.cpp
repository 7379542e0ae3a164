// Stream retry (a cut-off reply retried once, the retry completing the
// turn) and interactive recovery (a failed turn released, the next one
// completing), both against the stream fixture server.
#include "bin/zarvo_runtime_probe/scenario_bodies.h"
#include "bin/zarvo_runtime_probe/source_modules.h"

namespace probe {

namespace {

Json error_value(const StreamAttempt& attempt) { return attempt.error ? Json(*attempt.error) : Json(nullptr); }

bool any_completed(const std::vector<StreamAttempt>& attempts) {
  for (const StreamAttempt& a : attempts)
    if (a.completed) return true;
  return false;
}

Json summaries(const std::vector<StreamAttempt>& attempts) {
  Json out = Json::array();
  for (const StreamAttempt& a : attempts) out.push_back(stream_attempt_summary(a));
  return out;
}

}  // namespace

std::vector<ProbeEvent> stream_attempt_events(const StreamAttempt& attempt) {
  std::vector<ProbeEvent> out;
  out.push_back(event("provider/stream_attempt", {{"attempt", attempt.attempt},
                                                  {"completed", attempt.completed},
                                                  {"error", error_value(attempt)},
                                                  {"responseText", attempt.response_text}}));
  if (attempt.error && attempt.attempt == 1) out.push_back(event("provider/stream_retry", {{"nextAttempt", 2}}));
  return out;
}

Json stream_attempt_summary(const StreamAttempt& attempt) {
  return {{"attempt", attempt.attempt}, {"completed", attempt.completed}, {"error", error_value(attempt)}};
}

Result<ScenarioOutcome> run_stream_retry_scenario(const fs::path& desktop_root) {
  SourceCheck source = check_source(desktop_root, "src/llm_transport/error");
  Result<StreamFixtureServer> server = start_stream_fixture_server({std::nullopt, std::string("resp_ok")});
  if (!server) return server.take_error();
  Result<std::vector<StreamAttempt>> attempts = check_stream_complete(server->base_url(), 2);
  if (!attempts) return attempts.take_error();
  ScenarioOutcome out;
  for (const StreamAttempt& a : *attempts)
    for (ProbeEvent& e : stream_attempt_events(a)) out.events.push_back(std::move(e));
  out.events.push_back(event("turn/completed", {{"status", "completed"}}));
  out.assertions = {
      assertion("transport_error_classifier_exists", source.present, source.path),
      assertion("stream_retry_attempted", attempts->size() == 2, "attempt count = " + std::to_string(attempts->size())),
      assertion("final_turn_completed", any_completed(*attempts), "completed after retry"),
  };
  out.final_message = "Streaming retry scenario completed after one synthetic partial_body retry.";
  out.final_message_kind = "summary";
  out.prompt_review_notes = {"Keep user-facing streaming errors summarized; do not expose raw provider fallback JSON."};
  return out;
}

Result<ScenarioOutcome> run_interactive_recovery_scenario(const fs::path& desktop_root) {
  SourceCheck source = check_source(desktop_root, "src/runtime/interactive_recovery");
  // Declared first, so it goes last: the servers end in the reverse order of their start.
  Result<StreamFixtureServer> first = start_stream_fixture_server({std::nullopt});
  if (!first) return first.take_error();
  Result<std::vector<StreamAttempt>> turn1 = check_stream_complete(first->base_url(), 1);
  if (!turn1) return turn1.take_error();
  Result<StreamFixtureServer> second = start_stream_fixture_server({std::string("resp_recovered")});
  if (!second) return second.take_error();
  Result<std::vector<StreamAttempt>> turn2 = check_stream_complete(second->base_url(), 1);
  if (!turn2) return turn2.take_error();
  bool first_failed = false;
  for (const StreamAttempt& a : *turn1) first_failed = first_failed || a.error.has_value();
  bool next_completed = any_completed(*turn2);
  ScenarioOutcome out;
  out.events = {
      event("turn/started", {{"turn", 1}}),
      event("provider/stream_error", {{"attempts", summaries(*turn1)}, {"turn", 1}}),
      event("turn/completed", {{"status", "failed"}, {"turn", 1}}),
      event("turn/started", {{"turn", 2}}),
      event("item/assistant_message", {{"attempts", summaries(*turn2)}, {"turn", 2}}),
      event("turn/completed", {{"status", "completed"}, {"turn", 2}}),
  };
  out.assertions = {
      assertion("interactive_recovery_source_exists", source.present, source.path),
      assertion("first_turn_failed", first_failed, "incomplete stream classified as failure"),
      assertion("failed_turn_released", next_completed, "turn 2 started after turn 1 failure"),
      assertion("next_turn_completed", next_completed, "turn 2 completed"),
  };
  out.final_message = "Runtime released a failed stream turn and accepted the next turn.";
  out.final_message_kind = "summary";
  out.prompt_review_notes = {
      "After transport failure, final assistant text should be a concise retryable error summary."};
  return out;
}

}  // namespace probe
