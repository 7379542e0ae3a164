// The indexer's runs are not built yet: each answers that the indexer is not
// available. The visual unit reads and the purge work on the tables as they
// stand (empty until visual indexing writes them).
#include "knowledge_index/indexer_runs.h"

#include "helpers/time_ids.h"
#include "knowledge_index/schema.h"

namespace zarvo {

Status refresh_knowledge_catalog(AppState&) { return Error{kKnowledgeIndexerNotAvailable}; }
Status rebuild_knowledge_index(AppState&, bool) { return Error{kKnowledgeIndexerNotAvailable}; }
Status rebuild_document_blocks(AppState&, const std::optional<std::string>&) {
  return Error{kKnowledgeIndexerNotAvailable};
}
Status run_visual_backfill(AppState&) { return Error{kKnowledgeIndexerNotAvailable}; }
Result<bool> has_pending_visual_work(AppState&) { return false; }

Result<std::optional<int64_t>> next_visual_retry_at(AppState& state) {
  ZARVO_TRY_ASSIGN(CatalogConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(CatalogStatement * stmt,
                   db.cached("SELECT MIN(CAST(next_retry_at AS INTEGER)) FROM knowledge_visual_units "
                             "WHERE status = 'failed' AND next_retry_at IS NOT NULL AND TRIM(next_retry_at) <> ''"));
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<int64_t>();
  return stmt->optional_integer(0);
}

Result<Json> summarize_visual_index_units(AppState& state) {
  ZARVO_TRY_ASSIGN(CatalogConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(
      CatalogStatement * stmt,
      db.cached("SELECT COUNT(*), COALESCE(SUM(CASE WHEN status = 'indexed' THEN 1 ELSE 0 END), 0), "
                "COALESCE(SUM(CASE WHEN status = 'metadata_only' THEN 1 ELSE 0 END), 0), "
                "COALESCE(SUM(CASE WHEN status = 'failed' THEN 1 ELSE 0 END), 0), "
                "COALESCE(SUM(CASE WHEN status = 'failed' AND CAST(COALESCE(next_retry_at, '0') AS INTEGER) > ?1 "
                "THEN 1 ELSE 0 END), 0), "
                "COALESCE(SUM(CASE WHEN status = 'failed' AND CAST(COALESCE(next_retry_at, '0') AS INTEGER) <= ?1 "
                "THEN 1 ELSE 0 END), 0), MAX(last_attempted_at) FROM knowledge_visual_units"));
  stmt->bind(1, now_millis());
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  Json summary = Json::object();
  const char* keys[] = {"totalUnits",  "indexedUnits",       "metadataOnlyUnits",
                        "failedUnits", "retryDeferredUnits", "retryReadyUnits"};
  for (int i = 0; i < 6; ++i) {
    int64_t value = 0;
    if (row) {
      ZARVO_TRY_ASSIGN(value, stmt->integer(i));
    }
    summary[keys[i]] = value;
  }
  std::optional<std::string> last;
  if (row) {
    ZARVO_TRY_ASSIGN(last, stmt->optional_text(6));
  }
  summary["lastAttemptedAt"] = last ? Json(*last) : Json();
  return summary;
}

Status delete_source_visual_data(AppState& state, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(CatalogConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(CatalogTransaction transaction, CatalogTransaction::begin(db));
  const char* statements[] = {
      "DELETE FROM knowledge_visual_evidence WHERE unit_id IN "
      "(SELECT unit_id FROM knowledge_visual_units WHERE source_id = ?1)",
      "DELETE FROM knowledge_visual_units WHERE source_id = ?1",
      "DELETE FROM knowledge_canonical_documents WHERE source_id = ?1",
  };
  for (const char* sql : statements) {
    ZARVO_TRY_ASSIGN(CatalogStatement * stmt, db.cached(sql));
    ZARVO_TRY_STATUS(stmt->bind(1, source_id).run());
  }
  return transaction.commit();
}

}  // namespace zarvo
