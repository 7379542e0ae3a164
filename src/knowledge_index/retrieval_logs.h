// Retrieval logs: one run row per knowledge search of a source and one hit
// row per ranked hit. A source keeps at most its newest 2,000 runs: a run
// past them drops the oldest down to 1,800, so the next 200 searches of the
// source drop nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/sqlite_connection.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr int64_t kRetrievalRunsKeptPerSource = 2000;
inline constexpr int64_t kRetrievalRunsDroppedTogether = 200;

struct RetrievalRunLog {
  std::string source_id;
  std::optional<std::string> source_name;
  std::string query;
  std::string search_mode;
  Json query_profile;
  Json query_plan;
  std::vector<Json> hits;
  Json evidence_pack;
};

// The new run id, "retrieval-<ms>-<n>".
Result<std::string> log_retrieval_run(AppState& state, const RetrievalRunLog& run);
// The same on a catalog connection the caller holds, outside any transaction.
Result<std::string> log_retrieval_run(SqliteConnection& db, const RetrievalRunLog& run);
Status delete_source_retrieval_logs(AppState& state, const std::string& source_id);

}  // namespace zarvo
