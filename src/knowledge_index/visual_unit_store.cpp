// Canonical rows with their visual units and evidence.
#include "knowledge_index/visual_unit_store.h"

#include <filesystem>
#include <limits>
#include <unordered_set>

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_write.h"
#include "knowledge_index/schema.h"
#include "logging/host_log.h"

namespace zarvo {
namespace {

std::optional<std::string> string_at(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> integer_at(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return int64_t(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

// The path a unit's key holds, as written: a manifest stored in the
// catalog is the agent's to write, so its paths are compared, never looked
// up.
std::string unit_path_text(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

int64_t saturating_add(int64_t a, int64_t b) {
  if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
  return a + b;
}

bool is_failure_warning(const std::string& warning) {
  std::string lower = text_ascii_lower(warning);
  for (const char* marker : {"request failed", "response did not contain", "non-object", "payload preparation failed"})
    if (lower.find(marker) != std::string::npos) return true;
  return false;
}


}  // namespace

int64_t visual_retry_delay_ms(int64_t retry_count) {
  if (retry_count <= 1) return 300'000;
  if (retry_count == 2) return 900'000;
  if (retry_count == 3) return 3'600'000;
  return 21'600'000;
}

Result<VisualRetryCounts> load_visual_retry_counts(SqliteConnection& db) {
  VisualRetryCounts counts;
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("SELECT unit_id, retry_count FROM knowledge_visual_units"));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt->step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string id, stmt->text(0));
    ZARVO_TRY_ASSIGN(int64_t count, stmt->integer(1));
    counts[id] = count;
  }
  return counts;
}

Status insert_canonical_document_rows(SqliteConnection& db, const std::vector<CanonicalDocumentRow>& rows) {
  for (const auto& row : rows) ZARVO_TRY_STATUS(insert_canonical_document_row(db, row));
  return ok_status();
}

Result<VisualUnitAttempts> load_visual_unit_attempts(SqliteConnection& db,
                                                     const std::vector<CanonicalDocumentRow>& files) {
  VisualUnitAttempts attempts;
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT unit_id, retry_count, next_retry_at, last_attempted_at FROM "
                             "knowledge_visual_units WHERE source_id = ?1 AND absolute_path = ?2"));
  for (const auto& file : files) {
    stmt->clear();
    stmt->bind(1, file.source_id).bind(2, file.absolute_path);
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, stmt->step());
      if (!row) break;
      ZARVO_TRY_ASSIGN(std::string id, stmt->text(0));
      VisualUnitAttempt attempt;
      ZARVO_TRY_ASSIGN(attempt.retry_count, stmt->integer(1));
      ZARVO_TRY_ASSIGN(attempt.next_retry_at, stmt->optional_text(2));
      ZARVO_TRY_ASSIGN(attempt.last_attempted_at, stmt->optional_text(3));
      attempts[id] = std::move(attempt);
    }
  }
  return attempts;
}

Status insert_visual_units_and_evidence(SqliteConnection& db, const std::vector<CanonicalDocumentRow>& rows,
                                        const VisualRetryCounts& retry_counts, const VisualUnitAttempts& kept) {
  ZARVO_TRY_ASSIGN(SqliteStatement * unit_stmt,
                   db.cached("INSERT OR REPLACE INTO knowledge_visual_units (unit_id, document_id, "
                             "source_document_id, source_id, relative_path, absolute_path, unit_kind, page_number, "
                             "page_count, mime_type, content_hash, rendered_image_hash, manifest_json, status, "
                             "retry_count, last_error, next_retry_at, schema_version, provider, model, prompt_version, "
                             "config_signature, payload_policy_version, indexed_at, last_attempted_at, updated_at) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
                             "?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)"));
  std::unordered_set<std::string> physical_keys;
  const std::string now_text = std::to_string(now_millis());
  for (const auto& row : rows) {
    auto document = parse_canonical_document(row.canonical_json);
    if (!document.ok() || !document.value().visual_manifest) continue;
    const Json& manifest = *document.value().visual_manifest;
    std::vector<const Json*> pages;
    if (manifest.is_object() && manifest.contains("pages") && manifest["pages"].is_array()) {
      for (const auto& p : manifest["pages"]) pages.push_back(&p);
    } else {
      pages.push_back(&manifest);
    }
    for (const Json* page_ptr : pages) {
      const Json& page = *page_ptr;
      if (!page.is_object() || !page.contains("source")) continue;
      const Json& source = page["source"];
      auto unit_id = string_at(source, "unitId");
      if (!unit_id) continue;
      std::string absolute_path = string_at(source, "absolutePath").value_or(row.absolute_path);
      std::string unit_kind = string_at(source, "unitKind").value_or("image_file");
      auto page_number = integer_at(source, "pageNumber");
      std::string content_hash = string_at(source, "contentHash").value_or("");
      auto rendered = string_at(source, "renderedImageHash");
      std::string key = unit_path_text(absolute_path) + "|" + unit_kind + "|" +
                        (page_number ? std::to_string(*page_number) : "-") + "|" + content_hash + "|" +
                        rendered.value_or("");
      if (!physical_keys.insert(key).second) {
        log_trace_static("[visual-index] skipped_duplicate_unit physicalKey=" + key);
        continue;
      }
      const Json empty = Json::object();
      const Json& analysis = page.contains("analysis") && page["analysis"].is_object() ? page["analysis"] : empty;
      auto mode = string_at(analysis, "processingMode");
      std::optional<std::string> warning;
      if (analysis.contains("warnings") && analysis["warnings"].is_array())
        for (const auto& w : analysis["warnings"])
          if (w.is_string()) {
            warning = w.get<std::string>();
            break;
          }
      std::string status = "metadata_only";
      int64_t retry_count = 0;
      std::optional<std::string> last_error, next_retry_at;
      auto kept_attempt = kept.find(*unit_id);
      std::optional<std::string> attempted_at = now_text;
      if (kept_attempt != kept.end()) attempted_at = kept_attempt->second.last_attempted_at;
      if (mode == "visual_llm") {
        status = "indexed";
      } else if (warning && is_failure_warning(*warning)) {
        status = "failed";
        last_error = warning;
        if (kept_attempt != kept.end()) {
          retry_count = kept_attempt->second.retry_count;
          next_retry_at = kept_attempt->second.next_retry_at;
        } else {
          auto stored = retry_counts.find(*unit_id);
          retry_count = stored == retry_counts.end() ? 1 : saturating_add(stored->second, 1);
          next_retry_at = std::to_string(saturating_add(now_millis(), visual_retry_delay_ms(retry_count)));
        }
      }
      std::string document_id = string_at(source, "documentId").value_or(row.document_id);
      std::string source_document_id = string_at(source, "sourceDocumentId").value_or(row.document_id);
      unit_stmt->clear();
      unit_stmt->bind(1, *unit_id).bind(2, document_id).bind(3, source_document_id).bind(4, row.source_id);
      unit_stmt->bind(5, string_at(source, "relativePath").value_or(row.relative_path)).bind(6, absolute_path);
      unit_stmt->bind(7, unit_kind).bind(8, page_number).bind(9, integer_at(source, "pageCount"));
      unit_stmt->bind(10, string_at(source, "mimeType")).bind(11, content_hash).bind(12, rendered);
      unit_stmt->bind(13, json_compact_text(page)).bind(14, status).bind(15, retry_count);
      unit_stmt->bind(16, last_error).bind(17, next_retry_at).bind(18, string_at(page, "schemaVersion"));
      unit_stmt->bind(19, string_at(analysis, "provider")).bind(20, string_at(analysis, "model"));
      unit_stmt->bind(21, string_at(analysis, "promptVersion")).bind(22, string_at(analysis, "configSignature"));
      unit_stmt->bind(23, string_at(analysis, "payloadPolicyVersion"));
      unit_stmt->bind(24, status == "indexed" ? std::optional(row.updated_at) : std::nullopt);
      unit_stmt->bind(25, attempted_at).bind(26, row.updated_at);
      ZARVO_TRY_STATUS(unit_stmt->run());

      const Json projections = page.contains("retrievalProjection") && page["retrievalProjection"].is_array()
                                   ? page["retrievalProjection"]
                                   : Json::array();
      if (!page.contains("factBlocks") || !page["factBlocks"].is_array()) continue;
      for (const auto& fact : page["factBlocks"]) {
        auto fact_id = string_at(fact, "id");
        if (!fact_id) continue;
        std::optional<std::string> projection_id;
        for (const auto& p : projections) {
          auto pid = string_at(p, "id");
          if (!pid || !p.contains("evidenceIds") || !p["evidenceIds"].is_array()) continue;
          bool holds = false;
          for (const auto& e : p["evidenceIds"])
            if (e.is_string() && e.get<std::string>() == *fact_id) holds = true;
          if (holds) {
            projection_id = pid;
            break;
          }
        }
        std::optional<std::string> bbox;
        if (fact.contains("bbox")) bbox = json_compact_text(fact["bbox"]);
        std::optional<std::string> label = fact.contains("title") ? string_at(fact, "title") : string_at(fact, "kind");
        ZARVO_TRY_ASSIGN(SqliteStatement * ev,
                         db.cached("INSERT OR REPLACE INTO knowledge_visual_evidence (evidence_id, unit_id, "
                                   "source_document_id, document_id, block_id, projection_id, page_number, bbox_json, "
                                   "label, text, updated_at) VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7, ?8, ?9, ?10)"));
        ev->bind(1, *unit_id + ":" + *fact_id).bind(2, *unit_id).bind(3, source_document_id).bind(4, document_id);
        ev->bind(5, projection_id).bind(6, page_number).bind(7, bbox).bind(8, label);
        ev->bind(9, string_at(fact, "text").value_or("")).bind(10, row.updated_at);
        ZARVO_TRY_STATUS(ev->run());
      }
    }
  }
  return ok_status();
}

Status delete_file_visual_units(AppState& state, const std::vector<CanonicalDocumentRow>& rows) {
  if (rows.empty()) return ok_status();
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(auto counts, load_visual_retry_counts(db));
  return sqlite_in_transaction(db, [&]() -> Status {
    for (const auto& row : rows) {
      ZARVO_TRY_ASSIGN(SqliteStatement * evidence,
                       db.cached("DELETE FROM knowledge_visual_evidence WHERE unit_id IN (SELECT unit_id FROM "
                                 "knowledge_visual_units WHERE source_id = ?1 AND absolute_path = ?2)"));
      ZARVO_TRY_STATUS(evidence->bind(1, row.source_id).bind(2, row.absolute_path).run());
      ZARVO_TRY_ASSIGN(SqliteStatement * units,
                       db.cached("DELETE FROM knowledge_visual_units WHERE source_id = ?1 AND absolute_path = ?2"));
      ZARVO_TRY_STATUS(units->bind(1, row.source_id).bind(2, row.absolute_path).run());
    }
    ZARVO_TRY_STATUS(insert_canonical_document_rows(db, rows));
    return insert_visual_units_and_evidence(db, rows, counts);
  });
}

Status replace_all_canonical_documents(AppState& state, const std::vector<CanonicalDocumentRow>& rows,
                                       const std::vector<CanonicalDocumentRow>& stored_this_run) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(auto counts, load_visual_retry_counts(db));
  ZARVO_TRY_ASSIGN(auto kept, load_visual_unit_attempts(db, stored_this_run));
  return sqlite_in_transaction(db, [&]() -> Status {
    ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_visual_evidence"));
    ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_visual_units"));
    ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_canonical_documents"));
    ZARVO_TRY_STATUS(insert_canonical_document_rows(db, rows));
    return insert_visual_units_and_evidence(db, rows, counts, kept);
  });
}

Result<std::vector<CanonicalDocumentRow>> list_canonical_document_rows(AppState& state,
                                                                       const std::optional<std::string>& source_id) {
  std::vector<CanonicalDocumentRow> rows;
  ZARVO_TRY_STATUS(for_each_canonical_document_row(state, source_id, [&](CanonicalDocumentRow&& row) -> Status {
    rows.push_back(std::move(row));
    return {};
  }));
  return rows;
}

Status for_each_canonical_document_row(AppState& state, const std::optional<std::string>& source_id,
                                       const std::function<Status(CanonicalDocumentRow&&)>& visit) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  std::string sql = std::string("SELECT ") + kCanonicalDocumentColumns + " FROM knowledge_canonical_documents" +
                    (source_id ? " WHERE source_id = ?1" : "") + " ORDER BY source_id ASC, relative_path ASC";
  ZARVO_TRY_ASSIGN(SqliteStatement stmt, prepare_statement(db, sql));
  if (source_id) stmt.bind(1, *source_id);
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(auto r, read_canonical_document_row(stmt));
    ZARVO_TRY_STATUS(visit(std::move(r)));
  }
  return {};
}

Result<std::optional<int64_t>> next_visual_retry_at(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT MIN(CAST(next_retry_at AS INTEGER)) FROM knowledge_visual_units "
                             "WHERE status = 'failed' AND next_retry_at IS NOT NULL AND TRIM(next_retry_at) <> ''"));
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<int64_t>();
  return stmt->optional_integer(0);
}

Result<Json> summarize_visual_index_units(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(
      SqliteStatement * stmt,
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
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
  const char* statements[] = {
      "DELETE FROM knowledge_visual_evidence WHERE unit_id IN "
      "(SELECT unit_id FROM knowledge_visual_units WHERE source_id = ?1)",
      "DELETE FROM knowledge_visual_units WHERE source_id = ?1",
      "DELETE FROM knowledge_canonical_documents WHERE source_id = ?1",
  };
  for (const char* sql : statements) {
    ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(sql));
    ZARVO_TRY_STATUS(stmt->bind(1, source_id).run());
  }
  return transaction.commit();
}

}  // namespace zarvo
