// The file index dashboard: how far the knowledge index has come, overall and
// per scope, built on demand from the catalog database and the index state.
// Besides reading, it keeps one cache of its own in `knowledge_meta`
// ("visual-candidates:<source id>", the number of image and PDF files of a
// scope), so folders are walked only for scopes that have neither a cached
// count nor visual units.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/file_index_dashboard_records.h"
#include "knowledge_index/visual_candidate_counts.h"

namespace zarvo {

// What the catalog holds of one source id, from four grouped queries.
struct FileIndexSourceCounts {
  int64_t canonical_documents = 0;
  int64_t block_documents = 0;
  int64_t blocks = 0;
  int64_t anchored_blocks = 0;
  int64_t visual_units = 0;
  int64_t visual_indexed = 0;
  int64_t visual_metadata_only = 0;
  int64_t visual_failed = 0;
  // Failed units whose retry time has come (or that have none).
  int64_t visual_failed_due = 0;
  std::optional<std::string> last_attempted_at;
  std::optional<std::string> next_retry_at;
  // The first warning of one of the source's metadata-only units.
  std::optional<std::string> metadata_only_reason;
};

// One scope before its lanes exist.
struct FileIndexScopeSeed {
  std::string scope_id;
  std::string name;
  std::string scope_type;
  // Absent for the workspace scope, whose counts are those of every source
  // that belongs to no other scope.
  std::optional<std::string> source_key;
  std::optional<std::string> owner_id;
  std::optional<std::string> owner_name;
  std::optional<std::string> last_updated_at;
  int64_t file_count = 0;
  int64_t visual_candidates = 0;
  int64_t failed = 0;
};

// The sums over the finished scopes that the overall record and lanes show.
struct FileIndexTotals {
  int64_t total_files = 0;
  int64_t indexed_files = 0;
  int64_t failed_files = 0;
  int64_t parse_total = 0, parse_done = 0;
  int64_t text_total = 0, text_done = 0;
  int64_t anchor_total = 0, anchor_done = 0;
  int64_t visual_total = 0, visual_done = 0, visual_metadata_only = 0, visual_failed = 0;
  int64_t retry_total = 0, retry_done = 0;
  std::optional<std::string> visual_last_updated_at;
  std::optional<std::string> retry_next_retry_at;
  // The first scope's visual reason.
  std::optional<std::string> visual_reason;
};

// What a visual lane says when no visual model is configured.
inline constexpr const char* kVisualModelMissingReason = "visual index model is not configured";

// The status rules.
std::string progress_lane_status(int64_t done, int64_t total, int64_t failed, bool building);
std::string visual_lane_status(int64_t indexed, int64_t total, int64_t failed, int64_t due, bool building);
std::string retry_lane_status(int64_t failed, int64_t due);
// "partial_failed" 0, "indexing" 1, "pending" 2, "waiting" 3, "disabled" 4, else 5.
int scope_status_rank(const std::string& status);

// One row of "SELECT item_id, title, file_count, status, updated_at,
// root_path" over the document-source items as its scope's seed; with
// `use_cache` the cached visual candidate count counts too. The row's
// root_path is the agent's to write: the files counted are those of the
// registered source's folder in `readable` (by source id, the folders the
// app may read), none for a source not there.
Result<FileIndexScopeSeed> map_document_source_scope_row(SqliteConnection& db, bool use_cache,
                                                         const SqliteStatement& row,
                                                         const std::map<std::string, std::filesystem::path>& readable);

// The counts of every source id that is not a scope key and starts neither
// with "advisor:" nor with "media:".
FileIndexSourceCounts sum_unscoped_source_counts(const std::map<std::string, FileIndexSourceCounts>& counts,
                                                 const std::set<std::string>& scope_keys);
// A seed's six lanes, its status and counts. A scope with a source counts
// at least the files whose content it parsed, so its lanes agree with each
// other whatever the catalog item last recorded. `visual_model_ready`: a
// visual model is configured (its endpoint and model set, indexing on).
FileIndexScopeStatus finish_file_index_scope(const FileIndexScopeSeed& seed, const FileIndexSourceCounts& counts,
                                             bool building, bool visual_model_ready);
FileIndexTotals sum_file_index_totals(const std::vector<FileIndexScopeStatus>& scopes, int64_t workspace_files);
std::vector<FileIndexLaneStatus> build_overall_lanes(const FileIndexTotals& totals,
                                                     const std::optional<std::string>& last_indexed_at);
// Stable: status rank, then type, then name, texts compared byte by byte.
void sort_file_index_scopes(std::vector<FileIndexScopeStatus>& scopes);

// The whole dashboard of the active workspace. Creates an advisor's
// knowledge folder where it is missing.
Result<FileIndexDashboard> build_file_index_dashboard(AppState& state);
// The dashboard as the window receives it, every object's keys in order.
Json file_index_dashboard_json(const FileIndexDashboard& dashboard);

}  // namespace zarvo
