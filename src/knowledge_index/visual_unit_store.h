// Writes of the canonical store with the visual index units and evidence
// derived from each document's visual manifest: statuses ("indexed",
// "metadata_only", "failed") and retries carried across replaces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_state/app_state.h"
#include "json/json_write.h"
#include "knowledge_index/canonical_store.h"

namespace zarvo {

using VisualRetryCounts = std::unordered_map<std::string, int64_t>;

// A unit's attempt as stored: kept through a later replace of the same run.
struct VisualUnitAttempt {
  int64_t retry_count = 0;
  std::optional<std::string> next_retry_at;
  std::optional<std::string> last_attempted_at;
};
using VisualUnitAttempts = std::unordered_map<std::string, VisualUnitAttempt>;

// The retry delay after the `retry_count`-th failed attempt.
int64_t visual_retry_delay_ms(int64_t retry_count);

// Replaces the stored data of the files the rows describe (by source and
// absolute path); an empty list touches nothing.
Status delete_file_visual_units(AppState& state, const std::vector<CanonicalDocumentRow>& rows);
// Replaces every canonical row, unit and fact of the workspace. Units of the
// files in `stored_this_run` (written already by the same run, by source and
// absolute path) keep their retry count, next retry and attempt time, so one
// failed request counts once.
Status replace_all_canonical_documents(AppState& state, const std::vector<CanonicalDocumentRow>& rows,
                                       const std::vector<CanonicalDocumentRow>& stored_this_run = {});
Status insert_canonical_document_rows(SqliteConnection& db, const std::vector<CanonicalDocumentRow>& rows);
// `kept` units take their stored attempt instead of a new one.
Status insert_visual_units_and_evidence(SqliteConnection& db, const std::vector<CanonicalDocumentRow>& rows,
                                        const VisualRetryCounts& retry_counts, const VisualUnitAttempts& kept = {});
Result<VisualRetryCounts> load_visual_retry_counts(SqliteConnection& db);
// The stored attempts of the units of these files (by source and absolute path).
Result<VisualUnitAttempts> load_visual_unit_attempts(SqliteConnection& db,
                                                     const std::vector<CanonicalDocumentRow>& files);
Result<std::vector<CanonicalDocumentRow>> list_canonical_document_rows(AppState& state,
                                                                       const std::optional<std::string>& source_id);
// The same rows handed to `visit` one at a time, in the same order.
Status for_each_canonical_document_row(AppState& state, const std::optional<std::string>& source_id,
                                       const std::function<Status(CanonicalDocumentRow&&)>& visit);

// The earliest retry time (Unix ms) of failed visual units, if any.
Result<std::optional<int64_t>> next_visual_retry_at(AppState& state);
// {totalUnits, indexedUnits, metadataOnlyUnits, failedUnits,
//  retryDeferredUnits, retryReadyUnits, lastAttemptedAt} of the visual units.
Result<Json> summarize_visual_index_units(AppState& state);
// In one transaction, the source's visual evidence, units and canonical documents.
Status delete_source_visual_data(AppState& state, const std::string& source_id);

}  // namespace zarvo
