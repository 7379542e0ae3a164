// The four checks of the visual backfill, in their fixed order.
#include "knowledge_index/visual_work_selection.h"

#include <charconv>
#include <system_error>
#include <unordered_map>

#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/path_containment.h"
#include "document_parse/visual_llm.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "document_parse/canonical_document_record.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/store_advisors.h"
#include "knowledge_index/visual_candidate_counts.h"
#include "knowledge_index/visual_candidate_path.h"
#include "knowledge_index/indexed_document_entry.h"
#include "knowledge_index/visual_index_settings.h"
#include "knowledge_index/visual_staleness.h"
#include "knowledge_index/visual_unit_store.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct UnitStatus {
  std::string status;
  std::optional<std::string> next_retry_at;
  std::optional<std::string> config_signature;
};

bool settings_configured(const VisualIndexSettings& settings) {
  return settings.endpoint && !is_blank(*settings.endpoint) && settings.model && !is_blank(*settings.model);
}

// An optional sign, then digits only, fitting a signed 64-bit integer.
std::optional<int64_t> read_retry_time(const std::string& text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::string signed_text = (negative ? "-" : "") + std::string(digits);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

Result<std::unordered_map<std::string, UnitStatus>> load_unit_statuses(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT unit_id, status, next_retry_at, config_signature FROM knowledge_visual_units"));
  std::unordered_map<std::string, UnitStatus> statuses;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt->step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string unit_id, stmt->text(0));
    UnitStatus status;
    ZARVO_TRY_ASSIGN(status.status, stmt->text(1));
    ZARVO_TRY_ASSIGN(status.next_retry_at, stmt->optional_text(2));
    ZARVO_TRY_ASSIGN(status.config_signature, stmt->optional_text(3));
    statuses.insert_or_assign(std::move(unit_id), std::move(status));
  }
  return statuses;
}

// A failed unit of the current configuration whose retry time lies ahead.
bool unit_deferred(const std::unordered_map<std::string, UnitStatus>& statuses, const std::string& unit_id,
                   const std::string& signature, int64_t now) {
  auto found = statuses.find(unit_id);
  if (found == statuses.end()) return false;
  const UnitStatus& unit = found->second;
  if (unit.status != "failed" || unit.config_signature != signature || !unit.next_retry_at) return false;
  std::optional<int64_t> retry_at = read_retry_time(*unit.next_retry_at);
  return retry_at && *retry_at > now;
}

// Check 1: a stored document with a unit the current settings would redo.
Result<bool> has_units_due(AppState& state, const VisualIndexSettings& settings,
                           const std::vector<CanonicalDocumentRow>& rows) {
  ZARVO_TRY_ASSIGN(auto statuses, load_unit_statuses(state));
  const int64_t now = now_millis();
  std::optional<std::string> signature;
  for (const CanonicalDocumentRow& row : rows) {
    ZARVO_TRY_ASSIGN(CanonicalDocument document, parse_canonical_document(row.canonical_json));
    std::optional<std::vector<std::string>> stale = stale_visual_units(document, settings);
    if (!stale) continue;
    if (stale->empty()) return true;
    if (!signature) signature = visual_index_config_signature(settings);
    for (const std::string& unit_id : *stale)
      if (!unit_deferred(statuses, unit_id, *signature, now)) return true;
  }
  return false;
}

// Check 4: a visual file of a source, an advisor or a note folder that no
// stored document names. The file indexing never enters the application data
// folder or the index folder, so their pictures are no work either (else a
// source holding them would keep a backfill pending at every check).
Result<bool> has_unindexed_source_files(AppState& state, const std::vector<CanonicalDocumentRow>& rows) {
  IndexedPathSet indexed;
  for (const CanonicalDocumentRow& row : rows) indexed.insert(row.absolute_path);
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  const fs::path knowledge_dir = root / "knowledge";
  const std::vector<fs::path> passed_over = {app_data_dir(), knowledge_index_root_of(root)};
  auto unindexed = [&](const fs::path& folder, const std::optional<fs::path>& within) {
    return find_visual_candidate_file(
        folder,
        [&](const fs::path& file, uint64_t size) {
          if (!is_unindexed_visual_candidate(file, size, indexed)) return false;
          for (const fs::path& skipped : passed_over)
            if (lies_strictly_inside(file, skipped)) return false;
          return true;
        },
        within);
  };
  for (const DocumentKnowledgeSourceRecord& source :
       load_document_source_records(app_folder_for_reads(state, "knowledge"))) {
    ZARVO_TRY_ASSIGN(bool found, unindexed(source.root_path, std::nullopt));
    if (found) return true;
  }
  ZARVO_TRY_ASSIGN(std::vector<AdvisorRecord> advisors, list_store_advisors(state));
  for (const AdvisorRecord& advisor : advisors) {
    ZARVO_TRY_ASSIGN(fs::path folder, advisor_knowledge_dir(state, advisor.id));
    ZARVO_TRY_ASSIGN(bool found, unindexed(folder, std::nullopt));
    if (found) return true;
  }
  // The platforms' folders as the index walks them, within the knowledge
  // folder: a link in place of one leads nowhere the index reads.
  for (const char* name : {"redbook", "zhihu", "wechat", "youtube"}) {
    ZARVO_TRY_ASSIGN(bool found, unindexed(knowledge_dir / name, knowledge_dir));
    if (found) return true;
  }
  return false;
}

}  // namespace

bool carries_visual_manifest(const CanonicalDocumentRow& row) {
  return row.canonical_json.find("\"visualManifest\"") != std::string::npos;
}

bool is_unindexed_visual_candidate(const fs::path& path, uint64_t size, const IndexedPathSet& indexed) {
  if (!is_visual_candidate_path(path) || indexed.contains(path.string())) return false;
  // The file indexing passes over a file above its size limit, so such a
  // file would otherwise keep a backfill pending at every check.
  return size <= source_file_size_limit(path);
}

Result<bool> has_unindexed_visual_candidate(const fs::path& path, const IndexedPathSet& indexed) {
  return find_visual_candidate_file(path, [&](const fs::path& file, uint64_t size) {
    return is_unindexed_visual_candidate(file, size, indexed);
  });
}

Result<bool> has_pending_visual_work(AppState& state) {
  ZARVO_TRY_ASSIGN(VisualIndexSettings settings, load_visual_index_settings(state));
  // Every document row, JSON and all, only where the settings ask to judge
  // the documents' units; the checks of the manifests read the few
  // documents that mention one, in the catalog, so that a start with
  // settings that name no endpoint reads no document's JSON into memory.
  std::optional<std::vector<CanonicalDocumentRow>> rows;
  if (settings_configured(settings)) {
    ZARVO_TRY_ASSIGN(rows, list_canonical_document_rows(state, std::nullopt));
    ZARVO_TRY_ASSIGN(bool due, has_units_due(state, settings, *rows));
    if (due) return true;
  }
  ZARVO_TRY_ASSIGN(std::vector<VisualManifestDocument> manifests, list_visual_manifest_documents(state));
  // A visual document whose file is gone (a link left in its place counts
  // as gone), or a manifest without blocks.
  HeldSourceRoots roots = held_source_roots(state);
  for (const VisualManifestDocument& document : manifests) {
    if (!document.has_blocks || (document.carries_manifest && !indexed_document_present(roots, document.absolute_path)))
      return true;
  }
  ZARVO_TRY_ASSIGN(settings, load_visual_index_settings(state));
  if (!settings_configured(settings)) return false;
  if (!rows) {
    ZARVO_TRY_ASSIGN(rows, list_canonical_document_rows(state, std::nullopt));
  }
  return has_unindexed_source_files(state, *rows);
}

}  // namespace zarvo
