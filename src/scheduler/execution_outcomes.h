// What a run that finished left for the next start when a kill came before
// its "succeeded" reached the store file: the run's result, written (synced)
// as its own small file the moment the run's turn answered, and removed once
// the store holds the outcome. A start that finds a leased or running
// execution (its run was killed) finishes it from that file, or from the
// files the run wrote that name it (a finder the torvane runner installs),
// instead of running it again; only a run whose effects never reached the
// disk is retried.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "job-outcomes/<execution id>.json" of the store's data folder.
std::filesystem::path execution_outcome_path(const std::filesystem::path& store_path, const std::string& execution_id);

// Writes the run's result (synced, through a temporary file).
Status write_execution_outcome(const std::filesystem::path& store_path, const std::string& execution_id,
                               const Json& result);

// The result a finished run left; none when there is none or it cannot be read.
std::optional<Json> read_execution_outcome(const std::filesystem::path& store_path, const std::string& execution_id);

void remove_execution_outcome(const std::filesystem::path& store_path, const std::string& execution_id);

// A run whose lease a kill cut off, as recovery looks for what it left.
struct LostRun {
  std::string execution_id;
  // When it started, or was queued when the disk holds no start (ms since
  // the epoch): what it wrote is not older.
  std::optional<int64_t> started_at_ms;
};

// Looks for the result of a lost run in what the run wrote (its run file
// names its execution); none when it left nothing.
using FinishedRunFinder = std::function<std::optional<Json>(AppState& state, const LostRun& run)>;

// Replaces the process-wide finder (an empty one removes it).
void install_finished_run_finder(FinishedRunFinder finder);

// At start, before lost leases are retried: every queued, leased or running
// execution no run of this process holds whose result reached the disk (its
// outcome file, else what the finder finds) is finished as succeeded with it. Answers how many; their outcome files go
// once the store holding them is on the disk.
size_t finish_lost_runs_that_finished(AppState& state);

}  // namespace zarvo
