// The background workers view. Each worker's state is read on its own,
// one lock at a time, so the view is not one atomic picture.
#include "diagnostics/background_workers.h"

#include "app_state/store_access.h"
#include "records/cli_records.h"
#include "assistant_core/assistant_daemon_status.h"
#include "cli_runtime/cli_execute.h"
#include "helpers/time_ids.h"
#include "knowledge_index/index_jobs.h"
#include "media_runtime/media_runtime_loop.h"
#include "auth/official_refresh_status.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"
#include "torvane/torvane_runtime_status.h"

namespace zarvo {

namespace {

Json counts_value(const LabelCounts& counts) {
  Json out = Json::object();
  for (const auto& [label, n] : counts) out[label] = n;
  return out;
}

}  // namespace

LabelCounts count_torvane_executions_by_status(const std::vector<TorvaneJobExecutionRecord>& executions) {
  LabelCounts counts;
  for (const auto& e : executions) ++counts[e.status];
  return counts;
}

LabelCounts count_torvane_definitions_by_enabled(const BoxedList<TorvaneJobDefinitionRecord>& definitions) {
  LabelCounts counts;
  for (const auto& d : definitions) ++counts[d.enabled ? "enabled" : "disabled"];
  return counts;
}

LabelCounts count_cli_executions_by_status(const std::vector<CliExecutionRecord>& executions) {
  LabelCounts counts;
  for (const auto& e : executions) ++counts[std::string(Codec<CliExecutionStatus>::name_of(e.status))];
  return counts;
}

Result<Json> background_domain_counts(const AppState& state, bool torvane_running, size_t active_cli_processes) {
  return with_store(state, [&](const AppStore& store) {
    return Json{{"torvane",
                 {{"definitionsByStatus",
                   counts_value(count_torvane_definitions_by_enabled(store_list<TorvaneJobDefinitionRecord>(store)))},
                  {"executionsByStatus",
                   counts_value(count_torvane_executions_by_status(store_list<TorvaneJobExecutionRecord>(store)))},
                  {"runtimeRunning", torvane_running}}},
                {"cliRuntime",
                 {{"activeProcesses", active_cli_processes},
                  {"executionsByStatus",
                   counts_value(count_cli_executions_by_status(store_list<CliExecutionRecord>(store)))}}}};
  });
}

Json background_workers_snapshot(const AppState& state) {
  bool media_running = media_runtime_started(state);
  bool torvane_running = torvane_runtime_started(state);
  Json listener = Json{{"running", false}};
  if (auto info = assistant_listener_info(state))
    listener = Json{{"host", info->host}, {"port", info->port}, {"running", true}};
  bool sidecar_running = assistant_sidecar_running(state);
  Json knowledge_state;
  if (auto index = knowledge_index_job_snapshot(state); index.ok()) {
    knowledge_state = Json{{"failedCount", index->failed_count},
                           {"isBuilding", index->is_building},
                           {"pendingCount", index->pending_count},
                           {"pendingRebuild", index->pending_rebuild},
                           {"watchedRootCount", index->watched_root_count}};
  } else {
    knowledge_state = Json{{"error", index.error()}};
  }
  bool saver_scheduled = state.saver_running && state.saver_running->load();
  uint64_t save_version = state.save_generation ? state.save_generation->load() : 0;
  auto pressure = media_runtime_diagnostics(state);
  auto active_cli = list_active_cli_executions();
  size_t active_processes = active_cli.ok() ? *active_cli : 0;
  auto domains = background_domain_counts(state, torvane_running, active_processes);

  return Json{{"coordinators",
               {{"mediaRuntime",
                 {{"pressure", pressure.ok() ? *pressure : Json{{"error", pressure.error()}}},
                  {"running", media_running}}},
                {"officialCacheRefresh", {{"inflight", official_refresh_inflight(state)}}},
                {"storePersist", {{"scheduled", saver_scheduled}, {"version", save_version}}},
                {"torvaneRuntime", {{"running", torvane_running}}}}},
              {"dedicatedWorkers",
               {{"assistantListener", listener},
                {"assistantSidecar", {{"running", sidecar_running}}},
                {"knowledgeWatcher", {{"running", true}, {"state", knowledge_state}}},
                {"logSink", {{"running", true}}}}},
              {"domains", domains.ok() ? *domains : Json{{"error", domains.error()}}},
              {"generatedAt", now_millis()},
              {"notes",
               {"phase0 snapshot is observational only",
                "counts may include completed historical records from durable stores"}}};
}

}  // namespace zarvo
