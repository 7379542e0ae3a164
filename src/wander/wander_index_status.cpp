// Wander index status from the knowledge catalog.
#include "wander/wander_index_status.h"

#include <sqlite3.h>

#include "core/error_output.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "wander/wander_bundle.h"
#include "wander/wander_picks.h"

namespace zarvo {

namespace {

constexpr const char* kVisualBlocksSql = R"(
            SELECT block_id, relative_path, page, text, visual_unit_id
            FROM knowledge_document_blocks
            WHERE source_id = ?1
              AND (
                content_origin IN ('visual_llm', 'ocr')
                OR block_type LIKE 'image.%'
                OR visual_unit_id IS NOT NULL
              )
              AND trim(text) <> ''
            ORDER BY relative_path ASC, page ASC, block_index ASC
            LIMIT ?2
            )";

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(Statement&& other) noexcept : stmt(other.stmt) { other.stmt = nullptr; }
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }
};

std::string db_error(sqlite3* db) { return sqlite3_errmsg(db); }

Result<Statement> prepare(sqlite3* db, const char* sql, const std::string& source_id) {
  Statement s;
  if (sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr) != SQLITE_OK) return Error{db_error(db)};
  if (sqlite3_bind_text(s.stmt, 1, source_id.data(), static_cast<int>(source_id.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    return Error{db_error(db)};
  return s;
}

std::optional<std::string> column_text(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

struct SourceStatus {
  std::string status;
  Json blocks = Json::array();
};

Result<SourceStatus> read_status(sqlite3* db, const std::string& source_id) {
  SourceStatus out;
  int64_t count = 0;
  {
    ZARVO_TRY_ASSIGN(Statement s, prepare(db, "SELECT COUNT(*) FROM knowledge_document_blocks WHERE source_id = ?1", source_id));
    if (sqlite3_step(s.stmt) != SQLITE_ROW) return Error{db_error(db)};
    count = sqlite3_column_int64(s.stmt, 0);
  }
  std::vector<std::string> statuses;
  {
    ZARVO_TRY_ASSIGN(Statement s, prepare(db,
                                          "SELECT DISTINCT lower(status) AS s FROM knowledge_visual_units WHERE "
                                          "source_id = ?1 AND lower(status) <> 'indexed' ORDER BY s ASC",
                                          source_id));
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
      if (auto t = column_text(s.stmt, 0)) statuses.push_back(*t);
    if (rc != SQLITE_DONE) return Error{db_error(db)};
  }
  out.status = statuses.empty() ? (count > 0 ? "ready" : "not_indexed") : block_index_status_label(statuses);
  {
    ZARVO_TRY_ASSIGN(Statement s, prepare(db, kVisualBlocksSql, source_id));
    sqlite3_bind_int64(s.stmt, 2, 6);
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
      auto block_id = column_text(s.stmt, 0);
      auto path = column_text(s.stmt, 1);
      auto text = column_text(s.stmt, 3);
      if (!block_id || !path || !text) return Error{"knowledge index row is missing a column"};
      Json page = sqlite3_column_type(s.stmt, 2) == SQLITE_NULL ? Json() : Json(sqlite3_column_int64(s.stmt, 2));
      auto unit = column_text(s.stmt, 4);
      out.blocks.push_back(Json{{"blockId", *block_id},
                                {"path", *path},
                                {"page", page},
                                {"text", truncate_with_ellipsis(compact_text_lines(*text, 420), 420)},
                                {"visualUnitId", unit ? Json(*unit) : Json()}});
    }
    if (rc != SQLITE_DONE) return Error{db_error(db)};
  }
  return out;
}

}  // namespace

std::string block_index_status_label(const std::vector<std::string>& statuses) {
  for (const auto& s : statuses)
    if (s == "metadata_only" || s == "failed") return "failed";
  return "indexing";
}

WanderIndexReader::WanderIndexReader(const std::filesystem::path& catalog_file) {
  std::string uri = catalog_file.string();
  if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    write_error_line("[wander] failed to open knowledge index, continuing without visual excerpts: " +
                     std::string(db_ ? sqlite3_errmsg(db_) : "out of memory"));
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, 5000);
}

WanderIndexReader::~WanderIndexReader() { sqlite3_close(db_); }

Result<Json> WanderIndexReader::annotate(Json card) {
  if (!card.is_object()) return card;
  std::string id = wander_card_id(card);
  SourceStatus status{"not_indexed", Json::array()};
  bool ready = !id.empty();
  if (ready && db_) {
    ZARVO_TRY_ASSIGN(status, read_status(db_, id));
  }
  card["readyForWander"] = ready;
  card["wanderIndexStatus"] = status.status;
  Json& meta = card["meta"];
  if (!meta.is_object()) meta = Json::object();
  meta["readyForWander"] = ready;
  meta["wanderIndexStatus"] = status.status;
  meta["wanderVisualBlocks"] = status.blocks;
  return card;
}

}  // namespace zarvo
