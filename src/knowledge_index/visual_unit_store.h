// Writes of the canonical store with the visual index units and evidence
// derived from each document's visual manifest: statuses ("indexed",
// "metadata_only", "failed") and retries carried across replaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_state/app_state.h"
#include "knowledge_index/canonical_store.h"

namespace zarvo {

using VisualRetryCounts = std::unordered_map<std::string, int64_t>;

// The retry delay after the `retry_count`-th failed attempt.
int64_t visual_retry_delay_ms(int64_t retry_count);

// Replaces the stored data of the files the rows describe (by source and
// absolute path); an empty list touches nothing.
Status delete_file_visual_units(AppState& state, const std::vector<CanonicalDocumentRow>& rows);
// Replaces every canonical row, unit and fact of the workspace.
Status replace_all_canonical_documents(AppState& state, const std::vector<CanonicalDocumentRow>& rows);
Status insert_canonical_document_rows(CatalogConnection& db, const std::vector<CanonicalDocumentRow>& rows);
Status insert_visual_units_and_evidence(CatalogConnection& db, const std::vector<CanonicalDocumentRow>& rows,
                                        const VisualRetryCounts& retry_counts);
Result<VisualRetryCounts> load_visual_retry_counts(CatalogConnection& db);
Result<std::vector<CanonicalDocumentRow>> list_canonical_document_rows(AppState& state,
                                                                       const std::optional<std::string>& source_id);

}  // namespace zarvo
