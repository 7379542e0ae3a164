// The agent run channels over the store's runs, events and log lines.
#include "commands/agent_runs/agent_run_channels.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/streaming_curl_children.h"
#include "helpers/json_members.h"
#include "llm_transport/chat_runtime_entries.h"
#include "records/record.h"
#include "agent_runs/agent_runs.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {

namespace {

constexpr size_t kRunsLimit = 100;
constexpr size_t kEntriesLimit = 200;
constexpr const char* kNoSuchRun = "agent run 不存在";

// A text member: a JSON string, trimmed, not blank.
std::optional<std::string> payload_text(const Json& payload, std::string_view key) {
  return json_non_empty_string(payload, key);
}

// `limit`: a JSON number holding a whole number above zero; the default for
// anything else.
size_t payload_limit(const Json& payload, size_t fallback) {
  const Json* value = find_member(payload, "limit");
  if (!value) return fallback;
  if (value->is_number_unsigned()) {
    uint64_t n = value->get<uint64_t>();
    return n > 0 ? static_cast<size_t>(n) : fallback;
  }
  if (value->is_number_integer()) {
    int64_t n = value->get<int64_t>();
    return n > 0 ? static_cast<size_t>(n) : fallback;
  }
  if (value->is_number_float()) {
    double n = value->get<double>();
    if (!std::isfinite(n) || n < 1 || std::floor(n) != n) return fallback;
    if (n >= static_cast<double>(std::numeric_limits<size_t>::max())) return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(n);
  }
  return fallback;
}

template <class Record>
Json values_of(const std::vector<Record>& records) {
  Json out = Json::array();
  for (const Record& record : records) out.push_back(record_to_value(record));
  return out;
}

Json refusal(const char* error) { return Json{{"success", false}, {"error", error}}; }

}  // namespace

Result<Json> agent_runs_list(AppState& state, const Json& payload) {
  std::optional<std::string> status = payload_text(payload, "status");
  size_t limit = payload_limit(payload, kRunsLimit);
  return with_store(state, [&](const AppStore& store) { return values_of(list_agent_runs(store, status, limit)); });
}

Result<Json> agent_runs_list_active(AppState& state, const Json& payload) {
  size_t limit = payload_limit(payload, kRunsLimit);
  return with_store(state, [&](const AppStore& store) { return values_of(list_active_agent_runs(store, limit)); });
}

Result<Json> agent_runs_get(AppState& state, const Json& payload) {
  std::string run_id = payload_text(payload, "runId").value_or("");
  return with_store(state, [&](const AppStore& store) -> Json {
    auto run = find_agent_run(store, run_id);
    return run ? record_to_value(*run) : Json(nullptr);
  });
}

Result<Json> agent_runs_events(AppState& state, const Json& payload) {
  std::string run_id = payload_text(payload, "runId").value_or("");
  size_t limit = payload_limit(payload, kEntriesLimit);
  return with_store(state,
                    [&](const AppStore& store) { return values_of(list_agent_run_events(store, run_id, limit)); });
}

Result<Json> agent_runs_logs(AppState& state, const Json& payload) {
  std::string run_id = payload_text(payload, "runId").value_or("");
  size_t limit = payload_limit(payload, kEntriesLimit);
  return with_store(state, [&](const AppStore& store) { return values_of(list_agent_run_logs(store, run_id, limit)); });
}

// Four steps with no lock held between them, so the turn that drives the run
// may change it meanwhile: the run looked up; the cancel asked for (with its
// runtime task); the session's chat turn marked cancelled and its streaming
// curl child killed; the run finished "cancelled" unless it ended already.
Result<Json> agent_runs_cancel(AppState& state, const Json& payload) {
  std::string run_id = payload_text(payload, "runId").value_or("");
  std::optional<std::string> reason = payload_text(payload, "reason");

  auto found = with_store(state, [&](const AppStore& store) { return find_agent_run(store, run_id); });
  if (!found.ok()) return std::move(found).take_error();
  if (!*found) return refusal(kNoSuchRun);
  const AgentRunRecord run = std::move(**found);

  (void)change_store(state, [&](AppStore& store) {
    request_agent_run_cancel(store, run.id, reason);
    if (run.task_id) cancel_runtime_task(store, *run.task_id);
    return true;
  });

  if (run.session_id) {
    (void)end_chat_runtime_entry(state, *run.session_id);
    kill_streaming_curl_child(state, *run.session_id);
  }

  auto finished = change_store(state, [&](AppStore& store) -> StoreChange<bool> {
    std::optional<AgentRunRecord> now = find_agent_run(store, run.id);
    if (!now) return {false, true};
    if (!is_final_agent_run_status(now->status))
      finish_agent_run(store, run.id, "cancelled", reason.value_or("agent run cancelled"), std::nullopt);
    return {true, true};
  });
  if (!finished.ok()) return std::move(finished).take_error();
  if (!*finished) return refusal(kNoSuchRun);
  return Json{{"success", true}, {"runId", run_id}};
}

}  // namespace zarvo
