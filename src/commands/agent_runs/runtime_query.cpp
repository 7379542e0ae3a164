// The routed runtime query, its approval gate and the held queries'
// continuation.
#include "commands/agent_runs/runtime_query.h"

#include <map>
#include <utility>
#include <vector>

#include "agent/held_out_turn_message.h"
#include "agent/runtime_system_prompt.h"
#include "app_state/approval_access.h"
#include "app_state/diagnostics_metrics.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "chat/chat_generation.h"
#include "chat/chat_send_metadata.h"
#include "chat/chat_send_runs.h"
#include "chat/runtime_chat_request.h"
#include "chat/session_title_event.h"
#include "core/local_program_work.h"
#include "core/lock.h"
#include "core/runtime.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "llm_transport/intent_routing.h"
#include "llm_transport/turn_model_settings.h"
#include "logging/host_log.h"
#include "agent_runs/agent_runs.h"
#include "agent_runs/subagent_orchestration.h"
#include "session/chat_session_context.h"
#include "session/session_queries.h"
#include "skills/skill_context.h"
#include "app_state/session_lookup.h"
#include "subagents/spawn_subagents.h"

namespace zarvo {

namespace {

const std::vector<std::string_view> kQueryRunSources{"chat", "runtime-query"};

// The nesting level of the query whose generation runs on this thread.
thread_local int t_query_depth = 0;

struct QueryInput {
  std::optional<std::string> session_id;
  std::string message;
  Json metadata;  // null when absent
  std::optional<Json> model_config;
  std::string request_key;
  unsigned __int128 started = 0;
  int depth = 0;
  // The user's message as the session stored it before the query began;
  // the generation stores only its reply then.
  std::optional<std::string> stored_message_id;
  // A local program started the query (its own call, or the turn whose
  // command tool asked): what the query runs, now or after its approval,
  // runs as that program's work.
  bool from_local_program = false;

  const Json* metadata_ptr() const { return metadata.is_null() ? nullptr : &metadata; }
  std::optional<Json> metadata_opt() const { return metadata.is_null() ? std::nullopt : std::optional<Json>(metadata); }
};

QueryInput read_query_input(const Json& payload) {
  QueryInput input;
  input.session_id = json_non_empty_string(payload, "sessionId");
  input.message = json_non_empty_string(payload, "message").value_or("");
  if (const Json* metadata = find_member(payload, "metadata")) input.metadata = *metadata;
  if (const Json* config = find_member(payload, "modelConfig"); config && !config->is_null())
    input.model_config = *config;
  input.request_key = "runtime:query:" + input.session_id.value_or("new-session");
  input.started = now_millis_u128();
  return input;
}

// A query waiting for its approval, kept under the approval id.
struct HeldQuery {
  AppState* state = nullptr;
  std::string run_id;
  QueryInput input;
  RuntimeChatRequest request;
};

Guarded<std::map<std::string, HeldQuery>>& held_queries() {
  static auto* held = new Guarded<std::map<std::string, HeldQuery>>(broken_lock_text("held runtime queries"));
  return *held;
}

std::optional<std::string> refusal_of_running_agent(const AppStore& store, const std::string& session_id) {
  if (auto running = find_agent_run_for_session(store, session_id, kQueryRunSources))
    return active_run_refusal(*running);
  return std::nullopt;
}

// The run's registration. The refusal is asked again in the same lock
// section, so of queries that passed the first check together one registers.
Result<AgentRunRecord> start_runtime_query_run_locked(AppState& state, const std::string& context_type,
                                                      const QueryInput& input, const IntentRoute& route) {
  auto started = change_store(state, [&](AppStore& store) -> StoreChange<Result<AgentRunRecord>> {
    if (input.session_id)
      if (auto refusal = refusal_of_running_agent(store, *input.session_id))
        return {Error{*refusal, ErrorKind::Refused}, false};
    AgentRunStart start;
    start.source = "runtime-query";
    start.runtime_mode = context_type;
    start.session_id = input.session_id;
    start.role_id = route.recommended_role;
    start.input_summary = input.message;
    start.metadata = Json{{"requestId", input.request_key},
                          {"intent", route.intent},
                          {"requiresMultiAgent", route.requires_multi_agent},
                          {"requiresLongRunningTask", route.requires_long_running_task}};
    return {start_agent_run(store, start), true};
  });
  if (!started.ok()) return std::move(started).take_error();
  return std::move(started).value();
}

void record_run_progress(AppState& state, const std::string& run_id, const char* phase, const char* message,
                         std::optional<Json> payload) {
  (void)change_store(state, [&](AppStore& store) {
    return StoreChange<bool>{true, record_agent_run_progress(store, run_id, phase, std::string(message), payload)};
  });
}

void fail_query_run_locked(AppState& state, const std::string& run_id, const std::string& error) {
  (void)change_store(state, [&](AppStore& store) {
    classify_agent_run_error(store, run_id, error);
    return true;
  });
}

// True once the run is no longer going on (cancelled through the agent run
// channels, or ended otherwise).
bool run_stopped(const AppState& state, const std::string& run_id) {
  auto run = with_store(state, [&](const AppStore& store) { return find_agent_run(store, run_id); });
  if (!run.ok() || !*run) return true;
  return !is_active_agent_run_status((*run)->status) || (*run)->status == "cancelling";
}

struct SessionProfile {
  std::string context_type;
  std::vector<std::pair<std::string, std::string>> active_skills;
  std::optional<std::string> advisor_id;
};

Result<SessionProfile> query_session_profile_locked(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    SessionProfile profile;
    profile.context_type = session_context_type(store, session_id);
    std::optional<Json> metadata;
    for (const ChatSessionRecord& session : store_list<ChatSessionRecord>(store))
      if (session.id == session_id) {
        metadata = session.metadata;
        break;
      }
    profile.active_skills = session_active_skills(store_list<SkillRecord>(store), profile.context_type, metadata);
    if (metadata) {
      if (auto advisor = json_non_empty_string(*metadata, "advisorId")) {
        profile.advisor_id = advisor;
      } else if (json_non_empty_string(*metadata, "contextType") == std::optional<std::string>("advisor-discussion")) {
        profile.advisor_id = json_non_empty_string(*metadata, "contextId");
      }
    }
    return profile;
  });
}

// The session and the user's message reach the disk before any routing,
// team or model work starts, so that no fault during a long query loses
// what the person typed. The message is held out of the session's dialog
// while the query's generation reads it, as a chat send's is.
Status store_query_message(AppState& state, QueryInput& input) {
  if (!input.session_id) return ok_status();
  ZARVO_TRY_ASSIGN(std::string session_id, ensure_chat_session(state, input.session_id, std::nullopt));
  ZARVO_TRY_ASSIGN(std::string message_id, append_user_chat_message(state, session_id, input.message, input.message,
                                                                    std::nullopt, std::nullopt));
  hold_out_turn_message(state, session_id, message_id);
  input.stored_message_id = message_id;
  Status saved = wait_for_store_saved(state, kTypedChangeSaveLimit);
  if (!saved.ok()) release_turn_message(state, session_id);
  return saved;
}

void release_query_message(const AppState& state, const QueryInput& input) {
  if (input.session_id && input.stored_message_id) release_turn_message(state, *input.session_id);
}

// Lets the query's stored message back into its session's dialog when the
// query ends, unless the query is handed on (held for its approval).
class QueryMessageRelease {
 public:
  QueryMessageRelease(const AppState& state, const QueryInput& input) : state_(state), input_(input) {}
  ~QueryMessageRelease() {
    if (!handed_on_) release_query_message(state_, input_);
  }
  QueryMessageRelease(const QueryMessageRelease&) = delete;
  QueryMessageRelease& operator=(const QueryMessageRelease&) = delete;
  void hand_on() { handed_on_ = true; }

 private:
  const AppState& state_;
  const QueryInput& input_;
  bool handed_on_ = false;
};

int64_t elapsed_since(unsigned __int128 started) {
  unsigned __int128 now = now_millis_u128();
  return now > started ? static_cast<int64_t>(now - started) : 0;
}

// From the route checkpoint on: the generation, the run's end, the metric,
// the checkpoints and the reply's publication.
Result<Json> run_query_generation(AppState& state, const QueryInput& input, const std::string& run_id,
                                  const RuntimeChatRequest& request) {
  RuntimeChatRequestEcho echo = runtime_chat_request_echo(request);
  record_run_progress(state, run_id, "responding", "agent loop running", std::nullopt);
  Result<ChatGenerationResult> generated = [&] {
    RuntimeQueryDepthScope depth(input.depth);
    return run_chat_generation(&state, state, request.generation);
  }();
  if (!generated.ok()) {
    fail_query_run_locked(state, run_id, generated.error());
    return std::move(generated).take_error();
  }
  const ChatGenerationResult& outcome = *generated;
  (void)change_store(state, [&](AppStore& store) {
    finish_agent_run(store, run_id, "completed", outcome.response, std::nullopt);
    return true;
  });
  ZARVO_TRY_ASSIGN(SessionProfile profile, query_session_profile_locked(state, outcome.session_id));
  RuntimeQueryMetric metric;
  metric.session_id = outcome.session_id;
  metric.runtime_mode = profile.context_type;
  metric.advisor_id = profile.advisor_id;
  metric.prompt_chars = static_cast<int64_t>(
      text_char_count(runtime_system_prompt_text(state, profile.context_type, outcome.session_id)));
  metric.active_skill_count = static_cast<int64_t>(profile.active_skills.size());
  metric.response_chars = static_cast<int64_t>(text_char_count(outcome.response));
  metric.elapsed_ms = elapsed_since(input.started);
  metric.created_at = now_millis();
  (void)record_runtime_query_metric(state, metric);
  for (const auto& [name, description] : profile.active_skills)
    emit_runtime_checkpoint(state, std::nullopt, outcome.session_id, "chat.skill_activated", "skill activated",
                            Json{{"name", name}, {"description", description}, {"runtimeMode", profile.context_type}});
  (void)change_store(state, [&](AppStore& store) {
    append_route_checkpoint(store, outcome.session_id, echo.reasoning, echo.route_value, echo.orchestration);
    return true;
  });
  for (const RuntimeCheckpointEntry& entry :
       runtime_query_checkpoint_entries(echo.reasoning, echo.route_value, echo.orchestration))
    emit_runtime_checkpoint(state, std::nullopt, outcome.session_id, entry.checkpoint_type, entry.summary,
                            entry.payload);
  ZARVO_TRY_STATUS(emit_session_title_updated(state, outcome, ChatGenerationKind::RuntimeQuery));
  log_timing(state, "ai", "runtime:query:done", input.request_key, input.started,
             "responseChars=" + std::to_string(text_char_count(outcome.response)));
  return Json{{"success", true},
              {"sessionId", outcome.session_id},
              {"response", outcome.response},
              {"route", echo.route_value},
              {"orchestration", echo.orchestration ? *echo.orchestration : Json(nullptr)}};
}

RuntimeApprovalDetails approval_details(const IntentRoute& route) {
  RuntimeApprovalDetails details;
  details.type = "info";
  details.title = "运行前需要人工确认";
  details.description =
      "当前 runtime query 被标记为 requiresHumanApproval，需要先确认再继续执行。intent=" + route.intent +
      " role=" + route.recommended_role;
  details.impact = "确认后才会继续执行后续 runtime 链路。";
  return details;
}

// Registers the approval, holds the query under its id, shows the
// confirmation and marks the run waiting.
Result<Json> request_runtime_query_approval(AppState& state, const QueryInput& input, const std::string& run_id,
                                            const RuntimeChatRequest& request) {
  std::string approval_id = timestamped_id("runtime-approval");
  RuntimeApprovalDetails details = approval_details(request.route);
  RuntimeApprovalRecord record =
      new_runtime_approval(approval_id, "runtime_query",
                           input.session_id.value_or("new-session") + ":" + request.route.intent, "runtime.query",
                           details);
  record = runtime_approval_with_refs(std::move(record), input.session_id, std::nullopt, std::nullopt, approval_id);
  record = runtime_approval_with_metadata(std::move(record),
                                          Json{{"message", input.message}, {"route", request.route_value}});
  // Held before the approval can be answered.
  auto held = held_queries().with([&](std::map<std::string, HeldQuery>& queries) {
    queries.insert_or_assign(approval_id, HeldQuery{&state, run_id, input, request});
    return true;
  });
  if (!held.ok()) return std::move(held).take_error();
  Result<RuntimeApprovalRecord> registered = register_runtime_approval(state, record);
  if (!registered.ok()) {
    (void)held_queries().with([&](std::map<std::string, HeldQuery>& queries) { return queries.erase(approval_id); });
    return std::move(registered).take_error();
  }
  if (input.session_id) {
    RuntimeApprovalRequestPayload ask{approval_id, "runtime.query", details};
    emit_runtime_checkpoint(state, std::nullopt, *input.session_id, "chat.tool_confirm_request",
                            "runtime approval requested", record_to_value(ask));
  }
  record_run_progress(state, run_id, "waiting_approval", "runtime approval requested",
                      Json{{"approvalId", approval_id}});
  log_timing(state, "ai", "runtime:query:approval-required", input.request_key, input.started,
             "approvalId=" + approval_id);
  return Json{{"success", true},
              {"sessionId", input.session_id ? Json(*input.session_id) : Json(nullptr)},
              {"response", ""},
              {"route", request.route_value},
              {"orchestration", request.orchestration ? *request.orchestration : Json(nullptr)},
              {"pendingApproval", true},
              {"approval", runtime_approval_record_to_value(*registered)}};
}

std::optional<HeldQuery> take_held_query(const std::string& approval_id) {
  auto taken = held_queries().with([&](std::map<std::string, HeldQuery>& queries) -> std::optional<HeldQuery> {
    auto it = queries.find(approval_id);
    if (it == queries.end()) return std::nullopt;
    HeldQuery query = std::move(it->second);
    queries.erase(it);
    return query;
  });
  return taken.ok() ? std::move(*taken) : std::nullopt;
}

// A query in a subagent's own session runs the in-process orchestration.
bool in_subagent_session(const AppState& state, const std::optional<std::string>& session_id) {
  if (!session_id) return false;
  auto flagged = with_store(state, [&](const AppStore& store) {
    const ChatSessionRecord* session = find_chat_session(store, *session_id);
    return session && session->metadata && json_bool_member(*session->metadata, "isSubagentSession") == true;
  });
  return flagged.ok() && *flagged;
}

bool run_waits_for_approval(const AppState& state, const std::string& run_id) {
  auto run = with_store(state, [&](const AppStore& store) { return find_agent_run(store, run_id); });
  return run.ok() && *run && (*run)->status == "running" && (*run)->progress.phase == "waiting_approval";
}

}  // namespace

RuntimeQueryDepthScope::RuntimeQueryDepthScope(int depth) : saved_(t_query_depth) { t_query_depth = depth; }
RuntimeQueryDepthScope::~RuntimeQueryDepthScope() { t_query_depth = saved_; }

bool real_subagents_enabled(const Json& settings, const Json* metadata) {
  // A child never spawns: neither on the subagent executor nor for a
  // subagent's own session.
  if (on_subagent_executor()) return false;
  if (metadata && json_bool_member(*metadata, "isSubagentSession") == true) return false;
  if (metadata)
    if (auto chosen = json_bool_member(*metadata, "useRealSubagents")) return *chosen;
  if (const Json* experimental = find_member(settings, "experimental"))
    if (auto enabled = json_bool_member(*experimental, "realSubagentsEnabled")) return *enabled;
  return false;
}

Result<Json> start_runtime_query(AppState& state, const Json& payload, ChannelCaller caller) {
  QueryInput input = read_query_input(payload);
  // A query the agent's command tool starts lies one level below the query
  // whose generation called the tool (below a plain turn when none is known).
  if (caller == ChannelCaller::AgentTool) input.depth = std::max(t_query_depth, 0) + 1;
  if (input.depth >= kAgentNestingLimit) return Error{kAgentNestingRefusal, ErrorKind::Refused};
  // Read where the query enters: an outside caller's body, or the turn
  // whose command tool asked.
  input.from_local_program = doing_local_program_work();
  // Only the window's query may name where its model is: another caller's
  // names at most a model among the person's routes.
  if (caller != ChannelCaller::Window && input.model_config)
    input.model_config = without_named_model_address(*input.model_config);

  log_timing(state, "ai", "runtime:query:start", input.request_key, input.started,
             "chars=" + std::to_string(text_char_count(input.message)));
  if (input.session_id) {
    auto refusal =
        with_store(state, [&](const AppStore& store) { return refusal_of_running_agent(store, *input.session_id); });
    if (!refusal.ok()) return std::move(refusal).take_error();
    if (*refusal) return Error{**refusal, ErrorKind::Refused};
    ZARVO_TRY_STATUS(resolve_output_language(state, *input.session_id, input.metadata_opt()));
  }
  ZARVO_TRY_STATUS(store_query_message(state, input));
  QueryMessageRelease release(state, input);
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_ASSIGN(std::string context_type, with_store(state, [&](const AppStore& store) {
                     return input.session_id ? session_context_type(store, *input.session_id) : std::string("torvane");
                   }));
  IntentRoute route = route_request_intent(settings, context_type, input.message, input.metadata_ptr());
  ZARVO_TRY_ASSIGN(AgentRunRecord run, start_runtime_query_run_locked(state, context_type, input, route));
  record_run_progress(state, run.id, "routing", "runtime route resolved", record_to_value(route));

  std::optional<Json> orchestration;
  if (route.requires_multi_agent || route.requires_long_running_task) {
    record_run_progress(state, run.id, "orchestrating", "subagent orchestration running", std::nullopt);
    std::string session_key = input.session_id.value_or("runtime-query");
    Result<Json> team = [&]() -> Result<Json> {
      if (real_subagents_enabled(settings, input.metadata_ptr()) && !in_subagent_session(state, input.session_id)) {
        SubagentSpawnRequest spawn{settings,
                                   context_type,
                                   session_key,
                                   input.session_id,
                                   route,
                                   input.message,
                                   input.metadata,
                                   input.model_config.value_or(Json()),
                                   [&] { return run_stopped(state, run.id); },
                                   input.from_local_program};
        return spawn_subagents(state, spawn);
      }
      return run_subagent_orchestration(state, settings, context_type, session_key, input.session_id, route,
                                        input.message, [&] { return run_stopped(state, run.id); });
    }();
    if (!team.ok()) {
      fail_query_run_locked(state, run.id, team.error());
      return std::move(team).take_error();
    }
    orchestration = std::move(team).value();
  }

  RuntimeChatRequest request = new_runtime_chat_request(input.session_id, route, orchestration, input.message,
                                                        input.model_config, WorkOrigin::of(input.from_local_program));
  if (input.stored_message_id) request.generation.persist_user_message = false;
  if (route.requires_human_approval) {
    Result<Json> held = request_runtime_query_approval(state, input, run.id, request);
    if (held.ok()) release.hand_on();
    return held;
  }
  return run_query_generation(state, input, run.id, request);
}

void continue_held_runtime_query(AppState& state, const RuntimeApprovalRecord& approval) {
  if (approval.source_kind != "runtime_query") return;
  std::optional<HeldQuery> held = take_held_query(approval.approval_id);
  if (!held || held->state != &state) return;
  // A run cancelled (or closed at a restart) meanwhile drops its query.
  if (!run_waits_for_approval(state, held->run_id)) {
    release_query_message(state, held->input);
    return;
  }
  if (approval.confirmed != true) {
    release_query_message(state, held->input);
    (void)change_store(state, [&](AppStore& store) {
      finish_agent_run(store, held->run_id, "cancelled", std::nullopt, std::string(kRuntimeApprovalRejected));
      return true;
    });
    return;
  }
  spawn_blocking_in(state.detached_work, [&state, query = std::move(*held)] {
    Result<Json> answered = run_query_generation(state, query.input, query.run_id, query.request);
    release_query_message(state, query.input);
    if (!answered.ok())
      log_trace(&state, "[runtime][query] " + query.input.request_key + " after approval: " + answered.error());
  });
}

void install_runtime_query_continuation() { install_resolved_approval_handler(continue_held_runtime_query); }

}  // namespace zarvo
