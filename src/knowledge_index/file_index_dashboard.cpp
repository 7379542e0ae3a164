// The file index dashboard: four grouped queries give every source's counts,
// the scopes (workspace, document sources, advisors) take theirs, each scope
// gets its six lanes and status, and the sums make the overall record.
#include "knowledge_index/file_index_dashboard.h"

#include <algorithm>
#include <utility>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "knowledge_index/indexed_document_entry.h"
#include "knowledge_index/sandbox_unread_sources.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/visual_index_settings.h"
#include "records/advisor_record.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct LaneName {
  const char* lane;
  const char* label;
};
constexpr LaneName kLanes[6] = {{"discovery", "文件发现"},    {"canonical_parse", "内容解析"},
                                {"text_index", "文本索引"},   {"citation_anchor", "引用锚点"},
                                {"visual_index", "视觉索引"}, {"retry_queue", "失败重试"}};

FileIndexLaneStatus lane(int index, std::string status, int64_t done, int64_t total, int64_t failed,
                         int64_t metadata_only, std::optional<std::string> last_updated_at,
                         std::optional<std::string> next_retry_at) {
  return FileIndexLaneStatus{
      kLanes[index].lane, kLanes[index].label,        std::move(status),       done, total, failed,
      metadata_only,      std::move(last_updated_at), std::move(next_retry_at)};
}

// Byte order, a prefix first; an absent value never wins over a present one.
void keep_largest(std::optional<std::string>& kept, const std::optional<std::string>& other) {
  if (other && (!kept || *other > *kept)) kept = other;
}
void keep_smallest(std::optional<std::string>& kept, const std::optional<std::string>& other) {
  if (other && (!kept || *other < *kept)) kept = other;
}

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

FileIndexSourceCounts& counts_of(std::map<std::string, FileIndexSourceCounts>& counts, const std::string& id) {
  return counts[id];
}

Status read_canonical_counts(SqliteConnection& db, std::map<std::string, FileIndexSourceCounts>& counts) {
  ZARVO_TRY_ASSIGN(SqliteStatement stmt,
                   prepare_statement(db,
                                     "SELECT source_id, COUNT(*) FROM knowledge_canonical_documents "
                                     "GROUP BY source_id"));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt.step());
    if (!row) return {};
    ZARVO_TRY_ASSIGN(std::string id, stmt.text(0));
    ZARVO_TRY_ASSIGN(counts_of(counts, id).canonical_documents, stmt.integer(1));
  }
}

Status read_block_counts(SqliteConnection& db, std::map<std::string, FileIndexSourceCounts>& counts) {
  ZARVO_TRY_ASSIGN(SqliteStatement stmt, prepare_statement(db,
                                                           "SELECT source_id, COUNT(DISTINCT document_id), COUNT(*) "
                                                           "FROM knowledge_document_blocks GROUP BY source_id"));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt.step());
    if (!row) return {};
    ZARVO_TRY_ASSIGN(std::string id, stmt.text(0));
    FileIndexSourceCounts& c = counts_of(counts, id);
    ZARVO_TRY_ASSIGN(c.block_documents, stmt.integer(1));
    ZARVO_TRY_ASSIGN(c.blocks, stmt.integer(2));
  }
}

// The source is the block's, not the anchor's.
Status read_anchor_counts(SqliteConnection& db, std::map<std::string, FileIndexSourceCounts>& counts) {
  ZARVO_TRY_ASSIGN(SqliteStatement stmt,
                   prepare_statement(db,
                                     "SELECT b.source_id, COUNT(DISTINCT a.block_id) "
                                     "FROM knowledge_citation_anchors a "
                                     "JOIN knowledge_document_blocks b ON b.block_id = a.block_id "
                                     "GROUP BY b.source_id"));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt.step());
    if (!row) return {};
    ZARVO_TRY_ASSIGN(std::string id, stmt.text(0));
    ZARVO_TRY_ASSIGN(counts_of(counts, id).anchored_blocks, stmt.integer(1));
  }
}

Status read_visual_counts(SqliteConnection& db, std::map<std::string, FileIndexSourceCounts>& counts) {
  ZARVO_TRY_ASSIGN(SqliteStatement stmt,
                   prepare_statement(db,
                                     "SELECT source_id, COUNT(*), "
                                     "COALESCE(SUM(CASE WHEN status = 'indexed' THEN 1 ELSE 0 END), 0), "
                                     "COALESCE(SUM(CASE WHEN status = 'metadata_only' THEN 1 ELSE 0 END), 0), "
                                     "COALESCE(SUM(CASE WHEN status = 'failed' THEN 1 ELSE 0 END), 0), "
                                     "COALESCE(SUM(CASE WHEN status = 'failed' AND "
                                     "CAST(COALESCE(next_retry_at, '0') AS INTEGER) <= ?1 THEN 1 ELSE 0 END), 0), "
                                     "MAX(last_attempted_at), "
                                     "MIN(CASE WHEN status = 'failed' THEN next_retry_at ELSE NULL END), "
                                     "MIN(CASE WHEN status = 'metadata_only' AND json_valid(manifest_json) "
                                     "THEN json_extract(manifest_json, '$.analysis.warnings[0]') ELSE NULL END) "
                                     "FROM knowledge_visual_units GROUP BY source_id"));
  stmt.bind(1, now_millis());
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt.step());
    if (!row) return {};
    ZARVO_TRY_ASSIGN(std::string id, stmt.text(0));
    FileIndexSourceCounts& c = counts_of(counts, id);
    ZARVO_TRY_ASSIGN(c.visual_units, stmt.integer(1));
    ZARVO_TRY_ASSIGN(c.visual_indexed, stmt.integer(2));
    ZARVO_TRY_ASSIGN(c.visual_metadata_only, stmt.integer(3));
    ZARVO_TRY_ASSIGN(c.visual_failed, stmt.integer(4));
    ZARVO_TRY_ASSIGN(c.visual_failed_due, stmt.integer(5));
    ZARVO_TRY_ASSIGN(c.last_attempted_at, stmt.optional_text(6));
    ZARVO_TRY_ASSIGN(c.next_retry_at, stmt.optional_text(7));
    ZARVO_TRY_ASSIGN(c.metadata_only_reason, stmt.optional_text(8));
  }
}

Result<std::map<std::string, FileIndexSourceCounts>> read_source_counts(SqliteConnection& db) {
  std::map<std::string, FileIndexSourceCounts> counts;
  ZARVO_TRY_STATUS(read_canonical_counts(db, counts));
  ZARVO_TRY_STATUS(read_block_counts(db, counts));
  ZARVO_TRY_STATUS(read_anchor_counts(db, counts));
  ZARVO_TRY_STATUS(read_visual_counts(db, counts));
  return counts;
}

// A miss and a failure both count 0.
int64_t cached_or_zero(SqliteConnection& db, const std::string& source_id) {
  Result<std::optional<int64_t>> cached = load_visual_candidate_count(db, source_id);
  return cached.ok() ? cached->value_or(0) : 0;
}

int64_t units_or_zero(SqliteConnection& db, const std::string& source_id) {
  Result<int64_t> units = count_source_visual_units(db, source_id);
  return units.ok() ? *units : 0;
}

int64_t single_count_or_zero(SqliteConnection& db, const char* sql) {
  Result<int64_t> count = query_count(db, sql);
  return count.ok() ? *count : 0;
}

Result<std::optional<std::string>> workspace_updated_at(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(SqliteStatement stmt,
                   prepare_statement(db,
                                     "SELECT MAX(updated_at) FROM knowledge_items WHERE kind != 'document-source'"));
  ZARVO_TRY_ASSIGN(bool row, stmt.step());
  if (!row) return std::optional<std::string>();
  return stmt.optional_text(0);
}

// The files of the catalog's notes and videos (0 when the count fails).
int64_t workspace_file_count(SqliteConnection& db) {
  return single_count_or_zero(db,
                              "SELECT COUNT(*) FROM knowledge_files f JOIN knowledge_items i ON i.item_id = f.item_id "
                              "WHERE i.kind != 'document-source'");
}

Result<FileIndexScopeSeed> workspace_seed(AppState& state, SqliteConnection& db, int64_t files) {
  FileIndexScopeSeed seed;
  seed.scope_id = "workspace";
  seed.name = "全局知识库";
  seed.scope_type = "workspace";
  ZARVO_TRY_ASSIGN(seed.last_updated_at, workspace_updated_at(db));
  const int64_t units = single_count_or_zero(db,
                                             "SELECT COUNT(*) FROM knowledge_visual_units WHERE source_id NOT IN "
                                             "(SELECT item_id FROM knowledge_items WHERE kind = 'document-source') "
                                             "AND source_id NOT LIKE 'advisor:%' AND source_id NOT LIKE 'media:%'");
  int64_t candidates = std::max(cached_or_zero(db, "workspace"), units);
  if (candidates < 1) {
    ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
    int64_t sum = 0;
    // Walked as the index walks them, within the knowledge folder.
    for (const char* folder : {"redbook", "zhihu", "wechat", "youtube"}) {
      Result<int64_t> count = count_visual_candidate_files(root / "knowledge" / folder, root / "knowledge");
      if (count.ok()) sum += *count;
    }
    (void)store_visual_candidate_count(db, "workspace", sum);
    candidates = sum;
  }
  seed.visual_candidates = candidates;
  seed.file_count = std::max(files, candidates);
  return seed;
}

Result<std::vector<FileIndexScopeSeed>> document_source_seeds(AppState& state, SqliteConnection& db) {
  std::map<std::string, fs::path> readable;
  for (const HeldSourceRoots::Root& root : held_source_roots(state).roots)
    if (!root.source_id.empty()) readable.emplace(root.source_id, root.real);
  ZARVO_TRY_ASSIGN(SqliteStatement stmt,
                   prepare_statement(db,
                                     "SELECT item_id, title, file_count, status, updated_at, root_path "
                                     "FROM knowledge_items WHERE kind = 'document-source' "
                                     "ORDER BY title COLLATE NOCASE"));
  std::vector<FileIndexScopeSeed> seeds;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt.step());
    if (!row) return seeds;
    ZARVO_TRY_ASSIGN(FileIndexScopeSeed seed, map_document_source_scope_row(db, true, stmt, readable));
    seeds.push_back(std::move(seed));
  }
}

struct AdvisorCopy {
  std::string id;
  std::string name;
  int64_t knowledge_files = 0;
  std::string updated_at;
};

Result<std::vector<FileIndexScopeSeed>> advisor_seeds(AppState& state, SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(std::vector<AdvisorCopy> advisors, with_store(state, [](const AppStore& store) {
                     std::vector<AdvisorCopy> out;
                     for (const AdvisorRecord& advisor : store_list<AdvisorRecord>(store))
                       out.push_back({advisor.id, advisor.name, static_cast<int64_t>(advisor.knowledge_files.size()),
                                      advisor.updated_at});
                     return out;
                   }));
  std::vector<FileIndexScopeSeed> seeds;
  for (const AdvisorCopy& advisor : advisors) {
    ZARVO_TRY_ASSIGN(fs::path folder, advisor_knowledge_dir(state, advisor.id));
    const std::string key = "advisor:" + advisor.id;
    int64_t candidates = std::max(cached_or_zero(db, key), units_or_zero(db, key));
    if (candidates < 1) candidates = refresh_visual_candidate_count(db, key, folder);
    FileIndexScopeSeed seed;
    seed.scope_id = key;
    seed.name = advisor.name + " 知识库";
    seed.scope_type = "advisor";
    seed.source_key = key;
    seed.owner_id = advisor.id;
    seed.owner_name = advisor.name;
    seed.last_updated_at = advisor.updated_at;
    seed.file_count = std::max(advisor.knowledge_files, candidates);
    seed.visual_candidates = candidates;
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

Json ordered_lanes(const std::vector<FileIndexLaneStatus>& lanes) {
  Json out = Json::array();
  for (const FileIndexLaneStatus& l : lanes) out.push_back(record_to_ordered_value(l));
  return out;
}

}  // namespace

std::string progress_lane_status(int64_t done, int64_t total, int64_t failed, bool building) {
  if (failed >= 1) return "partial_failed";
  if (total <= 0 || done >= total) return "done";
  return building ? "indexing" : "pending";
}

std::string visual_lane_status(int64_t indexed, int64_t total, int64_t failed, int64_t due, bool building) {
  if (failed <= 0) return progress_lane_status(indexed, total, 0, building);
  return due >= 1 ? "pending" : "waiting";
}

std::string retry_lane_status(int64_t failed, int64_t due) {
  if (failed == 0) return "done";
  return due <= 0 ? "waiting" : "pending";
}

int scope_status_rank(const std::string& status) {
  if (status == "partial_failed") return 0;
  if (status == "indexing") return 1;
  if (status == "pending") return 2;
  if (status == "waiting") return 3;
  if (status == "disabled") return 4;
  return 5;
}

Result<FileIndexScopeSeed> map_document_source_scope_row(SqliteConnection& db, bool use_cache,
                                                         const SqliteStatement& row,
                                                         const std::map<std::string, fs::path>& readable) {
  FileIndexScopeSeed seed;
  ZARVO_TRY_ASSIGN(seed.scope_id, row.text(0));
  ZARVO_TRY_ASSIGN(seed.name, row.text(1));
  ZARVO_TRY_ASSIGN(seed.file_count, row.integer(2));
  ZARVO_TRY_ASSIGN(std::optional<std::string> status, row.optional_text(3));
  ZARVO_TRY_ASSIGN(seed.last_updated_at, row.optional_text(4));
  seed.scope_type = "document_source";
  seed.source_key = seed.scope_id;
  // The catalog keeps a source's index error as its status, "indexing" while it runs.
  seed.failed = status && !is_blank(*status) && *status != "indexing" ? 1 : 0;
  int64_t candidates = std::max(use_cache ? cached_or_zero(db, seed.scope_id) : 0, units_or_zero(db, seed.scope_id));
  if (candidates < 1) {
    auto folder = readable.find(seed.scope_id);
    if (folder != readable.end()) candidates = refresh_visual_candidate_count(db, seed.scope_id, folder->second);
    else (void)store_visual_candidate_count(db, seed.scope_id, 0);
  }
  seed.visual_candidates = candidates;
  return seed;
}

FileIndexSourceCounts sum_unscoped_source_counts(const std::map<std::string, FileIndexSourceCounts>& counts,
                                                 const std::set<std::string>& scope_keys) {
  FileIndexSourceCounts sum;
  for (const auto& [id, c] : counts) {
    if (scope_keys.count(id) || starts_with(id, "advisor:") || starts_with(id, "media:")) continue;
    sum.canonical_documents += c.canonical_documents;
    sum.block_documents += c.block_documents;
    sum.blocks += c.blocks;
    sum.anchored_blocks += c.anchored_blocks;
    sum.visual_units += c.visual_units;
    sum.visual_indexed += c.visual_indexed;
    sum.visual_metadata_only += c.visual_metadata_only;
    sum.visual_failed += c.visual_failed;
    sum.visual_failed_due += c.visual_failed_due;
    keep_largest(sum.last_attempted_at, c.last_attempted_at);
    keep_smallest(sum.next_retry_at, c.next_retry_at);
    if (!sum.metadata_only_reason) sum.metadata_only_reason = c.metadata_only_reason;
  }
  return sum;
}

// Why the visual lane's work stays undone: a metadata-only unit's warning,
// or a missing visual model while some candidate has no finished unit.
std::optional<std::string> visual_lane_reason(const FileIndexSourceCounts& c, int64_t visual_total,
                                              bool visual_model_ready) {
  if (c.visual_metadata_only > 0 && c.metadata_only_reason && !is_blank(*c.metadata_only_reason))
    return c.metadata_only_reason;
  if (!visual_model_ready && visual_total > c.visual_indexed) return std::string(kVisualModelMissingReason);
  return std::nullopt;
}

FileIndexScopeStatus finish_file_index_scope(const FileIndexScopeSeed& seed, const FileIndexSourceCounts& c,
                                             bool building, bool visual_model_ready) {
  const int64_t files = seed.source_key ? std::max(seed.file_count, c.canonical_documents) : seed.file_count;
  const int64_t parse_total = seed.source_key ? std::max(files, c.canonical_documents) : 0;
  const int64_t text_total = std::max(c.canonical_documents, c.block_documents);
  const int64_t visual_total = std::max(c.visual_units, seed.visual_candidates);
  const auto& at = seed.last_updated_at;
  FileIndexScopeStatus scope;
  scope.scope_id = seed.scope_id;
  scope.name = seed.name;
  scope.scope_type = seed.scope_type;
  scope.owner_id = seed.owner_id;
  scope.owner_name = seed.owner_name;
  scope.file_count = files;
  scope.failed_count = seed.failed;
  scope.lanes = {
      lane(0, progress_lane_status(files, files, 0, false), files, files, 0, 0, at, std::nullopt),
      lane(1, progress_lane_status(c.canonical_documents, parse_total, seed.failed, building),
           std::min(c.canonical_documents, parse_total), parse_total, seed.failed, 0, at, std::nullopt),
      lane(2, progress_lane_status(c.block_documents, text_total, 0, building), c.block_documents, text_total, 0, 0, at,
           std::nullopt),
      lane(3, progress_lane_status(c.anchored_blocks, c.blocks, 0, building), std::min(c.anchored_blocks, c.blocks),
           c.blocks, 0, 0, at, std::nullopt),
      lane(4, visual_lane_status(c.visual_indexed, visual_total, c.visual_failed, c.visual_failed_due, building),
           c.visual_indexed, visual_total, c.visual_failed, c.visual_metadata_only, c.last_attempted_at,
           c.next_retry_at),
      lane(5, retry_lane_status(c.visual_failed, c.visual_failed_due), c.visual_failed_due, c.visual_failed,
           c.visual_failed, 0, c.last_attempted_at, c.next_retry_at),
  };
  scope.lanes[4].reason = visual_lane_reason(c, visual_total, visual_model_ready);
  if (scope.failed_count >= 1) {
    scope.status = "partial_failed";
  } else {
    const bool unfinished = std::any_of(scope.lanes.begin(), scope.lanes.end(), [](const FileIndexLaneStatus& l) {
      return l.status == "pending" || l.status == "indexing";
    });
    scope.status = unfinished ? (building ? "indexing" : "pending") : "done";
  }
  return scope;
}

FileIndexTotals sum_file_index_totals(const std::vector<FileIndexScopeStatus>& scopes, int64_t workspace_files) {
  FileIndexTotals t;
  for (const FileIndexScopeStatus& scope : scopes) {
    t.total_files += scope.file_count;
    t.failed_files += scope.failed_count;
    const auto& l = scope.lanes;
    t.parse_total += l[1].total;
    t.parse_done += l[1].done;
    t.text_total += l[2].total;
    t.text_done += l[2].done;
    t.anchor_total += l[3].total;
    t.anchor_done += l[3].done;
    t.visual_total += l[4].total;
    t.visual_done += l[4].done;
    t.visual_metadata_only += l[4].metadata_only;
    t.visual_failed += l[4].failed;
    t.retry_total += l[5].total;
    t.retry_done += l[5].done;
    keep_largest(t.visual_last_updated_at, l[4].last_updated_at);
    keep_smallest(t.retry_next_retry_at, l[5].next_retry_at);
    if (!t.visual_reason) t.visual_reason = l[4].reason;
  }
  t.indexed_files = std::min(t.total_files, workspace_files + t.parse_done);
  return t;
}

std::vector<FileIndexLaneStatus> build_overall_lanes(const FileIndexTotals& t,
                                                     const std::optional<std::string>& last_indexed_at) {
  const auto progress = [&](int index, int64_t done, int64_t total) {
    return lane(index, progress_lane_status(done, total, 0, false), std::min(done, total), total, 0, 0, last_indexed_at,
                std::nullopt);
  };
  std::vector<FileIndexLaneStatus> lanes = {
      lane(0, progress_lane_status(t.total_files, t.total_files, 0, false), t.total_files, t.total_files, 0, 0,
           last_indexed_at, std::nullopt),
      progress(1, t.parse_done, t.parse_total),
      progress(2, t.text_done, t.text_total),
      progress(3, t.anchor_done, t.anchor_total),
      lane(4, visual_lane_status(t.visual_done, t.visual_total, t.visual_failed, t.retry_done, false), t.visual_done,
           t.visual_total, t.visual_failed, t.visual_metadata_only, t.visual_last_updated_at, t.retry_next_retry_at),
      lane(5, retry_lane_status(t.retry_total, t.retry_done), t.retry_done, t.retry_total, t.retry_total, 0,
           t.visual_last_updated_at, t.retry_next_retry_at),
  };
  lanes[4].reason = t.visual_reason;
  return lanes;
}

void sort_file_index_scopes(std::vector<FileIndexScopeStatus>& scopes) {
  std::stable_sort(scopes.begin(), scopes.end(), [](const FileIndexScopeStatus& a, const FileIndexScopeStatus& b) {
    const int ra = scope_status_rank(a.status), rb = scope_status_rank(b.status);
    if (ra != rb) return ra < rb;
    if (a.scope_type != b.scope_type) return a.scope_type < b.scope_type;
    return a.name < b.name;
  });
}

Result<FileIndexDashboard> build_file_index_dashboard(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  struct IndexStateCopy {
    bool building = false;
    std::optional<std::string> last_indexed_at;
  };
  ZARVO_TRY_ASSIGN(IndexStateCopy index, state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& flags) {
    return IndexStateCopy{flags.is_building, flags.last_indexed_at};
  }));
  ZARVO_TRY_ASSIGN(auto counts, read_source_counts(db));
  ZARVO_TRY_ASSIGN(VisualIndexSettings visual, load_visual_index_settings(state));
  const bool visual_model_ready =
      visual.enabled && visual.endpoint && !is_blank(*visual.endpoint) && visual.model && !is_blank(*visual.model);
  const int64_t workspace_files = workspace_file_count(db);
  std::vector<FileIndexScopeSeed> seeds;
  ZARVO_TRY_ASSIGN(FileIndexScopeSeed workspace, workspace_seed(state, db, workspace_files));
  seeds.push_back(std::move(workspace));
  ZARVO_TRY_ASSIGN(std::vector<FileIndexScopeSeed> sources, document_source_seeds(state, db));
  ZARVO_TRY_ASSIGN(std::vector<FileIndexScopeSeed> advisors, advisor_seeds(state, db));
  for (auto& seed : sources) seeds.push_back(std::move(seed));
  for (auto& seed : advisors) seeds.push_back(std::move(seed));

  std::set<std::string> scope_keys;
  for (const FileIndexScopeSeed& seed : seeds)
    if (seed.source_key) scope_keys.insert(*seed.source_key);
  const FileIndexSourceCounts unscoped = sum_unscoped_source_counts(counts, scope_keys);
  ZARVO_TRY_ASSIGN(const std::set<std::string> sandbox_unread, sources_unread_for_sandbox(db));
  FileIndexDashboard dashboard;
  for (const FileIndexScopeSeed& seed : seeds) {
    FileIndexSourceCounts none;
    const FileIndexSourceCounts* c = &unscoped;
    if (seed.source_key) {
      auto found = counts.find(*seed.source_key);
      c = found == counts.end() ? &none : &found->second;
    }
    dashboard.scopes.push_back(finish_file_index_scope(seed, *c, index.building, visual_model_ready));
    if (seed.scope_type == "document_source" && sandbox_unread.count(seed.scope_id))
      dashboard.scopes.back().partly_read = kSandboxUnreadNote;
  }
  sort_file_index_scopes(dashboard.scopes);

  const FileIndexTotals totals = sum_file_index_totals(dashboard.scopes, workspace_files);
  dashboard.lanes = build_overall_lanes(totals, index.last_indexed_at);
  FileIndexOverall& overall = dashboard.overall;
  overall.indexed_files = totals.indexed_files;
  overall.total_files = totals.total_files;
  overall.failed_files = totals.failed_files;
  overall.last_indexed_at = index.last_indexed_at;
  overall.status = index.building                              ? "indexing"
                   : totals.failed_files >= 1                  ? "partial_failed"
                   : totals.indexed_files < totals.total_files ? "pending"
                                                               : "idle";
  return dashboard;
}

Json file_index_dashboard_json(const FileIndexDashboard& dashboard) {
  Json scopes = Json::array();
  for (const FileIndexScopeStatus& scope : dashboard.scopes) {
    Json value = record_to_ordered_value(scope);
    value["lanes"] = ordered_lanes(scope.lanes);
    scopes.push_back(std::move(value));
  }
  Json out = Json::object();
  out["overall"] = record_to_ordered_value(dashboard.overall);
  out["lanes"] = ordered_lanes(dashboard.lanes);
  out["scopes"] = std::move(scopes);
  static constexpr std::array<std::string_view, 3> kKeys = {"overall", "lanes", "scopes"};
  return with_member_order(std::move(out), kKeys);
}

}  // namespace zarvo
