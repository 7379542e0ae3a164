// The outcome files of finished runs and the start's recovery from them.
#include "scheduler/execution_outcomes.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "app_state/store_access.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/error_text.h"
#include "json/json_parse.h"
#include "scheduler/job_outcomes.h"
#include "records/job_execution_record.h"
#include "scheduler/job_queue.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// How long the start waits for the finished outcomes to reach the disk
// before it removes their files (a slower save keeps them for the next).
constexpr std::chrono::seconds kOutcomeSaveWait{30};

std::mutex& finder_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
FinishedRunFinder& installed_finder() {
  static auto* finder = new FinishedRunFinder;
  return *finder;
}

struct LostExecution {
  LostRun run;
  LeasedJobExecution lease;
};

bool unfinished(const std::string& status) { return status == "queued" || status == "leased" || status == "running"; }

// Brings an unfinished execution to "running", the status it finishes from.
bool to_running(TorvaneJobExecutionRecord& e, const std::string& now) {
  if (e.status == "queued" && !transition_job_execution(e, "leased", now).ok()) return false;
  return transition_job_execution(e, "running", now).ok();
}

std::optional<int64_t> millis_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_optional_i64(*text);
}

}  // namespace

fs::path execution_outcome_path(const fs::path& store_path, const std::string& execution_id) {
  return store_path.parent_path() / "job-outcomes" / (sanitize_file_name(execution_id, 5) + ".json");
}

Status write_execution_outcome(const fs::path& store_path, const std::string& execution_id, const Json& result) {
  const fs::path path = execution_outcome_path(store_path, execution_id);
  ZARVO_TRY_STATUS(create_private_dirs(path.parent_path()));
  return write_file_atomic(path, json_compact_text(Json{{"executionId", execution_id}, {"result", result}}), 0600);
}

std::optional<Json> read_execution_outcome(const fs::path& store_path, const std::string& execution_id) {
  auto text = read_file_text(execution_outcome_path(store_path, execution_id));
  if (!text.ok()) return std::nullopt;
  auto value = parse_bounded_json(*text);
  if (!value.ok() || !value->is_object() || value->value("executionId", "") != execution_id) return std::nullopt;
  auto result = value->find("result");
  if (result == value->end()) return std::nullopt;
  return *result;
}

void remove_execution_outcome(const fs::path& store_path, const std::string& execution_id) {
  std::error_code ec;
  fs::remove(execution_outcome_path(store_path, execution_id), ec);
}

void install_finished_run_finder(FinishedRunFinder finder) {
  std::lock_guard<std::mutex> hold(finder_lock());
  installed_finder() = std::move(finder);
}

size_t finish_lost_runs_that_finished(AppState& state) {
  auto lost = with_store(state, [&](const AppStore& store) {
    std::vector<LostExecution> out;
    auto in_flight = state.scheduler.in_flight.with([](RunsInFlight& runs) { return runs.execution_ids; });
    for (const auto& e : store_list<TorvaneJobExecutionRecord>(store)) {
      if (!unfinished(e.status)) continue;
      if (in_flight.ok() && in_flight->count(e.id)) continue;
      LostExecution l;
      // Still queued on the disk, it may have run all the same: the writer
      // holds a turn's changes while it runs.
      l.run = LostRun{e.id, e.started_at ? millis_of(e.started_at) : parse_optional_i64(e.created_at)};
      l.lease.execution_id = e.id;
      l.lease.definition_id = e.definition_id;
      for (const auto& d : store_list<TorvaneJobDefinitionRecord>(store)) {
        if (d.id != e.definition_id) continue;
        l.lease.source_kind = d.source_kind;
        l.lease.source_task_id = d.source_task_id;
        l.lease.title = d.title;
      }
      out.push_back(std::move(l));
    }
    return out;
  });
  if (!lost.ok() || lost->empty()) return 0;
  FinishedRunFinder finder;
  {
    std::lock_guard<std::mutex> hold(finder_lock());
    finder = installed_finder();
  }
  // Outside the store lock: the files are read first.
  std::vector<std::pair<LostExecution, Json>> finished;
  for (LostExecution& l : *lost) {
    std::optional<Json> result = read_execution_outcome(state.store_path, l.run.execution_id);
    if (!result && finder) result = finder(state, l.run);
    if (result) finished.emplace_back(std::move(l), std::move(*result));
  }
  if (finished.empty()) return 0;
  const int64_t now = now_millis();
  auto done = change_store(state, [&](AppStore& store) -> StoreChange<size_t> {
    size_t count = 0;
    for (const auto& [l, result] : finished) {
      TorvaneJobExecutionRecord* e = find_job_execution(store, l.run.execution_id);
      if (!e || !unfinished(e->status) || !to_running(*e, std::to_string(now))) continue;
      if (!complete_job_execution(store, l.lease, result, now).ok()) continue;
      append_system_checkpoint(*e, std::to_string(now), "Run finished before the restart; not run again");
      ++count;
    }
    return {count, count > 0};
  });
  if (!done.ok()) return 0;
  if (wait_for_store_saved(state, kOutcomeSaveWait).ok())
    for (const auto& [l, result] : finished) remove_execution_outcome(state.store_path, l.run.execution_id);
  return *done;
}

}  // namespace zarvo
