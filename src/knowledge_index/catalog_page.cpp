// The knowledge catalog page query. Every statement text is a constant (or
// one of the fixed ORDER BY texts); all request text is bound.
#include "knowledge_index/catalog_page.h"

#include <charconv>

#include "helpers/record_path.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "json/json_parse.h"
#include "knowledge_index/indexed_document_entry.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/text_runs.h"

namespace zarvo {

namespace {

constexpr const char* kItemColumns =
    "item_id, kind, note_type, capture_kind, title, author, author_id, author_url, site_name, source_url, "
    "folder_path, root_path, cover_url, thumbnail_url, preview_text, scope, owner_type, owner_id, created_at, "
    "updated_at, language, has_video, has_transcript, tags_json, status, sample_files_json, file_count, item_hash";

#define CATALOG_FILTER \
  "workspace_id = ?1 AND (?2 IS NULL OR kind = ?2) AND (?3 IS NULL OR lower(title) LIKE ?3 OR lower(author) LIKE " \
  "?3 OR lower(COALESCE(author_id, '')) LIKE ?3 OR lower(COALESCE(author_url, '')) LIKE ?3 OR " \
  "lower(COALESCE(site_name, '')) LIKE ?3 OR lower(COALESCE(source_url, '')) LIKE ?3 OR " \
  "lower(COALESCE(root_path, '')) LIKE ?3 OR lower(preview_text) LIKE ?3 OR lower(tags_json) LIKE ?3 OR " \
  "lower(sample_files_json) LIKE ?3 OR EXISTS (SELECT 1 FROM knowledge_document_blocks b WHERE b.source_id = " \
  "knowledge_items.item_id AND (lower(b.text) LIKE ?3 OR lower(b.normalized_text) LIKE ?3 OR " \
  "lower(COALESCE(b.title, '')) LIKE ?3 OR lower(b.relative_path) LIKE ?3)) OR EXISTS (SELECT 1 FROM " \
  "knowledge_visual_units u WHERE u.source_id = knowledge_items.item_id AND (lower(u.relative_path) LIKE ?3 OR " \
  "lower(u.manifest_json) LIKE ?3)))"

#define CATALOG_SELECT \
  "SELECT item_id, kind, note_type, capture_kind, title, author, author_id, author_url, site_name, source_url, " \
  "folder_path, root_path, cover_url, thumbnail_url, preview_text, scope, owner_type, owner_id, created_at, " \
  "updated_at, language, has_video, has_transcript, tags_json, status, sample_files_json, file_count, item_hash " \
  "FROM knowledge_items WHERE " CATALOG_FILTER " ORDER BY "

constexpr const char* kCountSql = "SELECT COUNT(*) FROM knowledge_items WHERE " CATALOG_FILTER;
constexpr const char* kPageByUpdated = CATALOG_SELECT "updated_at DESC, item_id DESC LIMIT ?4 OFFSET ?5";
constexpr const char* kPageByTitle = CATALOG_SELECT "title COLLATE NOCASE ASC, item_id ASC LIMIT ?4 OFFSET ?5";
constexpr const char* kPageByCreated = CATALOG_SELECT "created_at DESC, item_id DESC LIMIT ?4 OFFSET ?5";

#undef CATALOG_SELECT
#undef CATALOG_FILTER

constexpr const char* kBlockCount = "SELECT COUNT(*) FROM knowledge_document_blocks WHERE source_id = ?1 LIMIT 1";
constexpr const char* kOpenStates =
    "SELECT DISTINCT lower(status) FROM knowledge_visual_units WHERE source_id = ?1 AND lower(status) <> 'indexed' "
    "ORDER BY lower(status) ASC";
constexpr const char* kBlockHit =
    "SELECT b.text, b.relative_path, b.page, b.visual_unit_id, b.evidence_refs_json, u.unit_kind, u.absolute_path, "
    "json_extract(u.manifest_json, '$.summary.short') AS manifest_short, "
    "json_extract(u.manifest_json, '$.summary.title') AS manifest_title "
    "FROM knowledge_document_blocks b LEFT JOIN knowledge_visual_units u ON u.unit_id = b.visual_unit_id "
    "WHERE b.source_id = ?1 AND (lower(b.text) LIKE ?2 OR lower(b.normalized_text) LIKE ?2 OR "
    "lower(COALESCE(b.title, '')) LIKE ?2 OR lower(b.relative_path) LIKE ?2) "
    "ORDER BY CASE WHEN b.content_origin = 'visual_llm' OR b.visual_unit_id IS NOT NULL THEN 0 ELSE 1 END, "
    "b.block_index ASC LIMIT 1";
constexpr const char* kUnitHit =
    "SELECT relative_path, page_number, unit_id, unit_kind, absolute_path, "
    "json_extract(manifest_json, '$.summary.short') AS manifest_short, "
    "json_extract(manifest_json, '$.summary.title') AS manifest_title "
    "FROM knowledge_visual_units WHERE source_id = ?1 AND (lower(relative_path) LIKE ?2 OR "
    "lower(manifest_json) LIKE ?2) ORDER BY CASE WHEN status = 'indexed' THEN 0 ELSE 1 END, updated_at DESC LIMIT 1";
constexpr const char* kKindCounts =
    "SELECT kind, COUNT(*) AS count FROM knowledge_items WHERE workspace_id = ?1 GROUP BY kind";

std::vector<std::string> text_list_or_empty(const std::string& json_text) {
  std::vector<std::string> texts;
  auto parsed = parse_bounded_json(json_text);
  if (!parsed.ok() || !parsed->is_array()) return texts;
  for (const Json& element : *parsed) {
    if (!element.is_string()) return {};
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

Result<KnowledgeCatalogSummary> knowledge_item_from_row(const SqliteStatement& row) {
  KnowledgeCatalogSummary item;
  ZARVO_TRY_ASSIGN(item.item_id, row.text(0));
  ZARVO_TRY_ASSIGN(item.kind, row.text(1));
  ZARVO_TRY_ASSIGN(item.note_type, row.optional_text(2));
  ZARVO_TRY_ASSIGN(item.capture_kind, row.optional_text(3));
  ZARVO_TRY_ASSIGN(item.title, row.text(4));
  ZARVO_TRY_ASSIGN(item.author, row.text(5));
  ZARVO_TRY_ASSIGN(item.author_id, row.optional_text(6));
  ZARVO_TRY_ASSIGN(item.author_url, row.optional_text(7));
  ZARVO_TRY_ASSIGN(item.site_name, row.optional_text(8));
  ZARVO_TRY_ASSIGN(item.source_url, row.optional_text(9));
  ZARVO_TRY_ASSIGN(item.folder_path, row.optional_text(10));
  ZARVO_TRY_ASSIGN(item.root_path, row.optional_text(11));
  ZARVO_TRY_ASSIGN(item.cover_url, row.optional_text(12));
  ZARVO_TRY_ASSIGN(item.thumbnail_url, row.optional_text(13));
  ZARVO_TRY_ASSIGN(item.preview_text, row.text(14));
  ZARVO_TRY_ASSIGN(item.scope, row.text(15));
  ZARVO_TRY_ASSIGN(item.owner_type, row.optional_text(16));
  ZARVO_TRY_ASSIGN(item.owner_id, row.optional_text(17));
  ZARVO_TRY_ASSIGN(item.created_at, row.text(18));
  ZARVO_TRY_ASSIGN(item.updated_at, row.text(19));
  ZARVO_TRY_ASSIGN(item.language, row.optional_text(20));
  ZARVO_TRY_ASSIGN(int64_t has_video, row.integer(21));
  ZARVO_TRY_ASSIGN(int64_t has_transcript, row.integer(22));
  item.has_video = has_video != 0;
  item.has_transcript = has_transcript != 0;
  ZARVO_TRY_ASSIGN(std::string tags, row.text(23));
  item.tags = text_list_or_empty(tags);
  ZARVO_TRY_ASSIGN(item.status, row.optional_text(24));
  ZARVO_TRY_ASSIGN(std::string samples, row.text(25));
  item.sample_files = text_list_or_empty(samples);
  ZARVO_TRY_ASSIGN(item.file_count, row.integer(26));
  ZARVO_TRY_ASSIGN(item.item_hash, row.text(27));
  return item;
}

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (text && !is_blank(*text)) return text;
  return std::nullopt;
}

Status add_wander_status(SqliteConnection& db, KnowledgeCatalogSummary& item) {
  ZARVO_TRY_ASSIGN(SqliteStatement * blocks, db.cached(kBlockCount));
  blocks->bind(1, item.item_id);
  ZARVO_TRY_ASSIGN(bool has_row, blocks->step());
  int64_t block_count = 0;
  if (has_row) {
    ZARVO_TRY_ASSIGN(block_count, blocks->integer(0));
  }
  blocks->reset();
  ZARVO_TRY_ASSIGN(SqliteStatement * states, db.cached(kOpenStates));
  states->bind(1, item.item_id);
  bool any_open = false, any_failed = false;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, states->step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string status, states->text(0));
    any_open = true;
    if (status == "metadata_only" || status == "failed") any_failed = true;
  }
  item.ready_for_wander = true;
  item.wander_index_status = any_failed ? "failed" : any_open ? "indexing" : block_count < 1 ? "not_indexed" : "ready";
  return {};
}

std::optional<std::string> thumbnail_of(const std::optional<std::string>& kind,
                                        const std::optional<std::string>& path) {
  if (kind && *kind == "image_file") return path;
  return std::nullopt;
}

Status add_block_hit(SqliteConnection& db, KnowledgeCatalogSummary& item, const std::string& pattern) {
  ZARVO_TRY_ASSIGN(SqliteStatement * hit, db.cached(kBlockHit));
  hit->bind(1, item.item_id).bind(2, pattern);
  ZARVO_TRY_ASSIGN(bool row, hit->step());
  if (!row) return {};
  ZARVO_TRY_ASSIGN(std::string text, hit->text(0));
  ZARVO_TRY_ASSIGN(std::string path, hit->text(1));
  ZARVO_TRY_ASSIGN(std::optional<int64_t> page, hit->optional_integer(2));
  ZARVO_TRY_ASSIGN(std::optional<std::string> unit_id, hit->optional_text(3));
  ZARVO_TRY_ASSIGN(std::string evidence, hit->text(4));
  ZARVO_TRY_ASSIGN(std::optional<std::string> unit_kind, hit->optional_text(5));
  ZARVO_TRY_ASSIGN(std::optional<std::string> absolute, hit->optional_text(6));
  ZARVO_TRY_ASSIGN(std::optional<std::string> manifest_short, hit->optional_text(7));
  ZARVO_TRY_ASSIGN(std::optional<std::string> manifest_title, hit->optional_text(8));
  hit->reset();
  std::optional<std::string> summary = non_blank(manifest_short);
  if (!summary) summary = non_blank(manifest_title);
  if (!summary) summary = std::string(text_char_prefix(collapse_white_space(text), 180));
  item.visual_search_summary = summary;
  item.visual_search_path = path;
  item.visual_search_page = page;
  item.visual_search_unit_id = unit_id;
  item.visual_search_evidence_refs = text_list_or_empty(evidence);
  item.visual_search_thumbnail_path = thumbnail_of(unit_kind, absolute);
  return {};
}

Status add_unit_hit(SqliteConnection& db, KnowledgeCatalogSummary& item, const std::string& pattern) {
  ZARVO_TRY_ASSIGN(SqliteStatement * hit, db.cached(kUnitHit));
  hit->bind(1, item.item_id).bind(2, pattern);
  ZARVO_TRY_ASSIGN(bool row, hit->step());
  if (!row) return {};
  ZARVO_TRY_ASSIGN(std::string path, hit->text(0));
  ZARVO_TRY_ASSIGN(std::optional<int64_t> page, hit->optional_integer(1));
  ZARVO_TRY_ASSIGN(std::string unit_id, hit->text(2));
  ZARVO_TRY_ASSIGN(std::string unit_kind, hit->text(3));
  ZARVO_TRY_ASSIGN(std::string absolute, hit->text(4));
  ZARVO_TRY_ASSIGN(std::optional<std::string> manifest_short, hit->optional_text(5));
  ZARVO_TRY_ASSIGN(std::optional<std::string> manifest_title, hit->optional_text(6));
  hit->reset();
  std::optional<std::string> summary = non_blank(manifest_short);
  if (!summary) summary = non_blank(manifest_title);
  item.visual_search_summary = summary;
  item.visual_search_path = path;
  item.visual_search_page = page;
  item.visual_search_unit_id = unit_id;
  item.visual_search_evidence_refs.clear();
  item.visual_search_thumbnail_path = thumbnail_of(unit_kind, absolute);
  return {};
}

}  // namespace

int64_t catalog_cursor_offset(const std::optional<std::string>& cursor) {
  if (!cursor) return 0;
  std::string_view text = trim_view(*cursor);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  if (negative) return 0;  // a negative offset, or one below the range, starts at 0
  if (value > static_cast<uint64_t>(INT64_MAX)) return 0;
  return static_cast<int64_t>(value);
}

Result<KnowledgeCatalogPage> query_knowledge_catalog_page(AppState& state, const KnowledgeCatalogPageRequest& request) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(std::string workspace_id, read_active_space_id(state));
  const int64_t limit = request.limit == 0 ? 1 : request.limit > 200 ? 200 : static_cast<int64_t>(request.limit);
  const int64_t offset = catalog_cursor_offset(request.cursor);
  std::optional<std::string> pattern;
  if (request.query && !is_blank(*request.query)) pattern = "%" + unicode_lower(trim_view(*request.query)) + "%";
  std::optional<std::string> kind;
  if (request.kind) {
    std::string trimmed = trim_text(*request.kind);
    if (!trimmed.empty() && trimmed != "all") kind = trimmed;
  }
  const char* page_sql = kPageByUpdated;
  if (request.sort == "title-asc") page_sql = kPageByTitle;
  if (request.sort == "created-desc") page_sql = kPageByCreated;

  KnowledgeCatalogPage page;
  ZARVO_TRY_ASSIGN(SqliteStatement count, prepare_statement(db, kCountSql));
  count.bind(1, workspace_id).bind(2, kind).bind(3, pattern);
  ZARVO_TRY_ASSIGN(bool counted, count.step());
  if (counted) {
    ZARVO_TRY_ASSIGN(page.total, count.integer(0));
  }
  ZARVO_TRY_ASSIGN(SqliteStatement rows, prepare_statement(db, page_sql));
  rows.bind(1, workspace_id).bind(2, kind).bind(3, pattern).bind(4, limit).bind(5, offset);
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, rows.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(KnowledgeCatalogSummary item, knowledge_item_from_row(rows));
    page.items.push_back(std::move(item));
  }
  for (KnowledgeCatalogSummary& item : page.items) ZARVO_TRY_STATUS(add_wander_status(db, item));
  if (pattern) {
    for (KnowledgeCatalogSummary& item : page.items) ZARVO_TRY_STATUS(add_block_hit(db, item, *pattern));
    for (KnowledgeCatalogSummary& item : page.items)
      if (!item.visual_search_summary) ZARVO_TRY_STATUS(add_unit_hit(db, item, *pattern));
  }
  // A picture a row names is shown only from the workspace or a source the
  // app may read: the rows are the agent's to write.
  HeldSourceRoots roots = held_source_roots(state);
  auto shown = [&](std::optional<std::string>& path) {
    if (path && is_record_path_spelling(*path) && !lies_in_source_roots(roots, *path)) path.reset();
  };
  for (KnowledgeCatalogSummary& item : page.items) {
    shown(item.cover_url);
    shown(item.thumbnail_url);
    shown(item.visual_search_thumbnail_path);
  }
  ZARVO_TRY_ASSIGN(SqliteStatement kinds, prepare_statement(db, kKindCounts));
  kinds.bind(1, workspace_id);
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, kinds.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string name, kinds.text(0));
    ZARVO_TRY_ASSIGN(int64_t number, kinds.integer(1));
    page.kind_counts[name] = number;
  }
  const int64_t reached = offset + static_cast<int64_t>(page.items.size());
  if (reached < page.total) page.next_cursor = std::to_string(reached);
  return page;
}

Json knowledge_catalog_page_json(const KnowledgeCatalogPage& page) { return record_to_value(page); }

}  // namespace zarvo
