// Retrieval logs of the knowledge search.
#include "knowledge_index/retrieval_logs.h"

#include <atomic>
#include <map>
#include <mutex>

#include "helpers/time_ids.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace {

std::atomic<uint64_t> next_run_number{1};

// What the log knows of a catalog's runs between its own writes: the rowid
// of the run it wrote last and how many runs some sources held then. A run
// written meanwhile by anyone else takes the next rowid, so the log's next
// run does not follow its last one and every count is dropped. A count only
// spares the source's walk while it is within its share: whether runs are
// dropped is always decided on the table's own count.
struct KnownRuns {
  int64_t last_rowid = 0;
  std::map<std::string, int64_t> runs_of;
};

struct KnownCatalogs {
  std::mutex mutex;
  std::map<std::string, KnownRuns> of_file;
};

KnownCatalogs& known_catalogs() {
  static KnownCatalogs* known = new KnownCatalogs;  // never destroyed: searches may run at exit
  return *known;
}

// The source's runs with the one just written as `rowid`, when known.
std::optional<int64_t> known_runs_with(const std::string& file, const std::string& source_id, int64_t rowid) {
  KnownCatalogs& known = known_catalogs();
  std::lock_guard lock(known.mutex);
  auto catalog = known.of_file.find(file);
  if (catalog == known.of_file.end() || catalog->second.last_rowid + 1 != rowid) return std::nullopt;
  auto runs = catalog->second.runs_of.find(source_id);
  if (runs == catalog->second.runs_of.end()) return std::nullopt;
  return runs->second + 1;
}

void note_known_runs(const std::string& file, const std::string& source_id, int64_t rowid, int64_t runs) {
  KnownCatalogs& known = known_catalogs();
  std::lock_guard lock(known.mutex);
  KnownRuns& catalog = known.of_file[file];
  if (catalog.last_rowid + 1 != rowid) catalog.runs_of.clear();
  catalog.last_rowid = rowid;
  catalog.runs_of[source_id] = runs;
}

void forget_known_runs(const std::string& file) {
  KnownCatalogs& known = known_catalogs();
  std::lock_guard lock(known.mutex);
  known.of_file.erase(file);
}

Result<int64_t> count_source_runs(SqliteConnection& db, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteStatement * kept,
                   db.cached("SELECT COUNT(*) FROM knowledge_retrieval_runs WHERE source_id = ?1"));
  kept->bind(1, source_id);
  ZARVO_TRY_ASSIGN(bool counted, kept->step());
  if (!counted) return Error{"Query returned no rows"};
  ZARVO_TRY_ASSIGN(int64_t runs, kept->integer(0));
  kept->reset();
  return runs;
}

std::optional<std::string> string_member(const Json& hit, const char* key) {
  if (!hit.is_object()) return std::nullopt;
  auto found = hit.find(key);
  if (found == hit.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<int64_t> page_of(const Json& hit) {
  if (!hit.is_object()) return std::nullopt;
  auto found = hit.find("page");
  if (found == hit.end()) return std::nullopt;
  if (found->is_number_integer()) return found->get<int64_t>();
  if (found->is_number_unsigned() && found->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(found->get<uint64_t>());
  return std::nullopt;
}

Json ranking_of(const Json& hit) {
  if (!hit.is_object()) return Json::object();
  auto found = hit.find("ranking");
  Json ranking = found != hit.end() ? *found : Json::object();
  if (!ranking.is_object()) return ranking;
  for (const char* key : {"visualSource", "visualEvidence", "visualSummary"})
    if (auto visual = hit.find(key); visual != hit.end()) ranking[key] = *visual;
  return ranking;
}

Status insert_hits(SqliteConnection& db, const std::string& run_id, const std::string& created_at,
                   const std::vector<Json>& hits) {
  int64_t rank = 0;
  for (const Json& hit : hits) {
    ZARVO_TRY_ASSIGN(SqliteStatement * row,
                     db.cached("INSERT INTO knowledge_retrieval_hits (run_id, rank, block_id, document_id, "
                               "anchor_ids_json, source_path, page, snippet, ranking_json, created_at) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    std::string anchors = "[]";
    if (hit.is_object())
      if (auto found = hit.find("anchorIds"); found != hit.end()) anchors = json_compact_text(*found);
    row->bind(1, run_id).bind(2, ++rank).bind(3, string_member(hit, "blockId"));
    row->bind(4, string_member(hit, "documentId")).bind(5, anchors).bind(6, string_member(hit, "path"));
    row->bind(7, page_of(hit)).bind(8, string_member(hit, "snippet").value_or(""));
    ZARVO_TRY_STATUS(row->bind(9, json_compact_text(ranking_of(hit))).bind(10, created_at).run());
  }
  return {};
}

}  // namespace

Result<std::string> log_retrieval_run(AppState& state, const RetrievalRunLog& run) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return log_retrieval_run(db, run);
}

Result<std::string> log_retrieval_run(SqliteConnection& db, const RetrievalRunLog& run) {
  const uint64_t number = next_run_number.fetch_add(1);
  const std::string run_id = "retrieval-" + now_millis_text() + "-" + std::to_string(number);
  const std::string created_at = now_millis_text();
  const std::string file = db.file_name();
  Status logged = sqlite_in_transaction(db, [&]() -> Status {
    ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                     db.cached("INSERT INTO knowledge_retrieval_runs (run_id, source_id, source_name, query, "
                               "search_mode, query_profile_json, query_plan_json, evidence_pack_json, total_hits, "
                               "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    stmt->bind(1, run_id).bind(2, run.source_id).bind(3, run.source_name).bind(4, run.query);
    stmt->bind(5, run.search_mode).bind(6, json_compact_text(run.query_profile));
    stmt->bind(7, json_compact_text(run.query_plan)).bind(8, json_compact_text(run.evidence_pack));
    ZARVO_TRY_STATUS(stmt->bind(9, static_cast<int64_t>(run.hits.size())).bind(10, created_at).run());
    const int64_t rowid = db.last_insert_rowid();
    ZARVO_TRY_STATUS(insert_hits(db, run_id, created_at, run.hits));
    // Nothing reads old runs back: a source keeps its newest ones only. A
    // source within its share (counted on the source's index) has nothing
    // to drop, and its runs are not sorted for it. Past it, the oldest are
    // dropped together, so that a search at the share does not sort every
    // run of the source to drop one. While the log's own count of the
    // source stays within the share, the source is not walked to count it.
    std::optional<int64_t> runs = known_runs_with(file, run.source_id, rowid);
    if (!runs || *runs > kRetrievalRunsKeptPerSource) {
      ZARVO_TRY_ASSIGN(runs, count_source_runs(db, run.source_id));
    }
    if (*runs <= kRetrievalRunsKeptPerSource) {
      note_known_runs(file, run.source_id, rowid, *runs);
      return {};
    }
    // The runs past the share, found on the source's index alone (its rows
    // hold only the source, the time and the rowid): sorting the rows
    // themselves would read every kept run's JSON columns at each search.
    ZARVO_TRY_ASSIGN(SqliteStatement * old_hits,
                     db.cached("DELETE FROM knowledge_retrieval_hits WHERE run_id IN (SELECT run_id FROM "
                               "knowledge_retrieval_runs WHERE rowid IN (SELECT rowid FROM knowledge_retrieval_runs "
                               "WHERE source_id = ?1 ORDER BY CAST(created_at AS INTEGER) DESC, rowid DESC "
                               "LIMIT -1 OFFSET ?2))"));
    const int64_t kept_runs = kRetrievalRunsKeptPerSource - kRetrievalRunsDroppedTogether;
    ZARVO_TRY_STATUS(old_hits->bind(1, run.source_id).bind(2, kept_runs).run());
    ZARVO_TRY_ASSIGN(SqliteStatement * old_runs,
                     db.cached("DELETE FROM knowledge_retrieval_runs WHERE rowid IN (SELECT rowid FROM "
                               "knowledge_retrieval_runs WHERE source_id = ?1 ORDER BY CAST(created_at AS INTEGER) "
                               "DESC, rowid DESC LIMIT -1 OFFSET ?2)"));
    ZARVO_TRY_STATUS(old_runs->bind(1, run.source_id).bind(2, kept_runs).run());
    note_known_runs(file, run.source_id, rowid, kept_runs);
    return {};
  });
  // A run not stored leaves the counts noted for it untrue.
  if (!logged.ok()) forget_known_runs(file);
  ZARVO_TRY_STATUS(std::move(logged));
  return run_id;
}

Status delete_source_retrieval_logs(AppState& state, const std::string& source_id) {
  return in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    forget_known_runs(db.file_name());
    ZARVO_TRY_ASSIGN(SqliteStatement * hits,
                     db.cached("DELETE FROM knowledge_retrieval_hits WHERE run_id IN (SELECT run_id FROM "
                               "knowledge_retrieval_runs WHERE source_id = ?1)"));
    ZARVO_TRY_STATUS(hits->bind(1, source_id).run());
    ZARVO_TRY_ASSIGN(SqliteStatement * runs, db.cached("DELETE FROM knowledge_retrieval_runs WHERE source_id = ?1"));
    return runs->bind(1, source_id).run();
  });
}

}  // namespace zarvo
