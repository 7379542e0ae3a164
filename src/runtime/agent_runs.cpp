// Agent run bookkeeping in the store.
#include "runtime/agent_runs.h"

#include <algorithm>
#include <array>

#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

constexpr size_t kInputSummaryChars = 500;
constexpr size_t kProgressMessageChars = 500;
constexpr size_t kOutputSummaryChars = 1000;

AgentRunRecord* find_run(AppStore& store, const std::string& run_id) {
  for (AgentRunRecord& run : store_list<AgentRunRecord>(store))
    if (run.id == run_id) return &run;
  return nullptr;
}

// Event ids are append times; one millisecond may see several events, so an
// id never repeats the last one.
void add_event(AppStore& store, const std::string& run_id, std::string event_type, std::optional<std::string> phase,
               std::optional<std::string> message, Json payload) {
  std::vector<AgentRunEventRecord>& events = store_list<AgentRunEventRecord>(store);
  int64_t now = now_millis();
  int64_t id = events.empty() ? now : std::max(now, events.back().id + 1);
  AgentRunEventRecord event;
  event.id = id;
  event.run_id = run_id;
  event.event_type = std::move(event_type);
  event.phase = std::move(phase);
  event.message = std::move(message);
  event.payload = std::move(payload);
  event.created_at = now;
  events.push_back(std::move(event));
}

std::string_view final_status(std::string_view status) {
  if (status == "completed" || status == "cancelled") return status;
  return "failed";
}

}  // namespace

bool is_active_agent_run_status(std::string_view status) {
  static constexpr std::array<std::string_view, 5> kActive{"queued", "starting", "running", "cancelling",
                                                           "waiting_approval"};
  return std::find(kActive.begin(), kActive.end(), status) != kActive.end();
}

AgentRunRecord start_agent_run(AppStore& store, const AgentRunStart& start) {
  AgentRunRecord run;
  run.id = timestamped_id("agent-run");
  run.session_id = start.session_id;
  run.task_id = start.task_id;
  run.parent_run_id = start.parent_run_id;
  run.runtime_mode = start.runtime_mode;
  run.role_id = start.role_id;
  run.source = start.source;
  if (start.input_summary) run.input_summary = std::string(text_char_prefix(*start.input_summary, kInputSummaryChars));
  run.metadata = start.metadata;
  int64_t now = now_millis();
  run.created_at = now;
  run.updated_at = now;
  run.status = "queued";
  run.progress.phase = "queued";
  add_event(store, run.id, "queued", std::string("queued"), std::string("agent run queued"), Json::object());
  run.status = "running";
  run.progress.phase = "starting";
  run.started_at = now;
  add_event(store, run.id, "started", std::string("starting"), std::string("agent run started"), Json::object());
  store_list<AgentRunRecord>(store).push_back(run);
  return run;
}

void record_agent_run_progress(AppStore& store, const std::string& run_id, const std::string& phase,
                               const std::optional<std::string>& message, const std::optional<Json>& payload) {
  AgentRunRecord* run = find_run(store, run_id);
  if (!run) return;
  run->progress.phase = phase;
  run->progress.message = message;
  run->updated_at = now_millis();
  add_event(store, run_id, "progress", phase, message, payload.value_or(Json::object()));
}

void finish_agent_run(AppStore& store, const std::string& run_id, std::string_view status,
                      const std::optional<std::string>& output_summary, const std::optional<std::string>& error) {
  AgentRunRecord* run = find_run(store, run_id);
  if (!run) return;
  std::string final(final_status(status));
  int64_t now = now_millis();
  run->status = final;
  run->progress.phase = final;
  const std::optional<std::string>& note = output_summary ? output_summary : error;
  run->progress.message =
      note ? std::optional<std::string>(std::string(text_char_prefix(*note, kProgressMessageChars))) : std::nullopt;
  run->output_summary = output_summary ? std::optional<std::string>(std::string(
                                             text_char_prefix(*output_summary, kOutputSummaryChars)))
                                       : std::nullopt;
  run->error = error;
  run->completed_at = now;
  run->updated_at = now;
  add_event(store, run_id, final, final, run->progress.message,
            Json{{"level", final == "completed" ? "info" : "error"}});
}

void classify_agent_run_error(AppStore& store, const std::string& run_id, const std::string& error) {
  bool cancelled = text_ascii_lower(error).find("cancel") != std::string::npos;
  finish_agent_run(store, run_id, cancelled ? "cancelled" : "failed", std::nullopt, error);
}

std::optional<AgentRunRecord> find_agent_run_for_session(const AppStore& store, const std::string& session_id,
                                                         const std::vector<std::string_view>& sources) {
  const AgentRunRecord* best = nullptr;
  for (const AgentRunRecord& run : store_list<AgentRunRecord>(store)) {
    if (run.session_id != session_id || !is_active_agent_run_status(run.status)) continue;
    if (std::find(sources.begin(), sources.end(), run.source) == sources.end()) continue;
    if (!best || run.updated_at >= best->updated_at) best = &run;
  }
  if (!best) return std::nullopt;
  return *best;
}

size_t close_agent_runs_for_session(AppStore& store, const std::string& session_id,
                                    const std::optional<std::string>& message) {
  std::string text = message.value_or("agent run cancelled");
  std::vector<std::string> ids;
  for (AgentRunRecord& run : store_list<AgentRunRecord>(store)) {
    if (run.session_id != session_id || !is_active_agent_run_status(run.status)) continue;
    run.status = "cancelling";
    run.progress.phase = "cancelling";
    run.updated_at = now_millis();
    ids.push_back(run.id);
  }
  for (const std::string& id : ids) finish_agent_run(store, id, "cancelled", text, std::nullopt);
  return ids.size();
}

size_t mark_interrupted_agent_runs(AppStore& store, const std::string& reason) {
  std::vector<std::string> ids;
  for (const AgentRunRecord& run : store_list<AgentRunRecord>(store))
    if (is_active_agent_run_status(run.status)) ids.push_back(run.id);
  for (const std::string& id : ids) finish_agent_run(store, id, "failed", std::nullopt, reason);
  return ids.size();
}

}  // namespace zarvo
