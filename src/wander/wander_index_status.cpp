// Wander index status from the knowledge catalog.
#include "wander/wander_index_status.h"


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

Result<SqliteStatement*> prepare(SqliteConnection& db, const char* sql, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteStatement * s, db.cached(sql));
  s->bind(1, source_id);
  return s;
}

struct SourceStatus {
  std::string status;
  Json blocks = Json::array();
};

Result<SourceStatus> read_status(SqliteConnection& db, const std::string& source_id) {
  SourceStatus out;
  int64_t count = 0;
  {
    ZARVO_TRY_ASSIGN(SqliteStatement * s,
                     prepare(db, "SELECT COUNT(*) FROM knowledge_document_blocks WHERE source_id = ?1", source_id));
    ZARVO_TRY_ASSIGN(bool row, s->step());
    if (!row) return Error{db.last_error_text()};
    count = s->lenient_integer(0);
    s->reset();
  }
  std::vector<std::string> statuses;
  {
    ZARVO_TRY_ASSIGN(SqliteStatement * s,
                     prepare(db,
                             "SELECT DISTINCT lower(status) AS s FROM knowledge_visual_units WHERE "
                             "source_id = ?1 AND lower(status) <> 'indexed' ORDER BY s ASC",
                             source_id));
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, s->step());
      if (!row) break;
      if (auto t = s->lenient_optional_text(0)) statuses.push_back(*t);
    }
  }
  out.status = statuses.empty() ? (count > 0 ? "ready" : "not_indexed") : block_index_status_label(statuses);
  {
    ZARVO_TRY_ASSIGN(SqliteStatement * s, prepare(db, kVisualBlocksSql, source_id));
    s->bind(2, int64_t{6});
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, s->step());
      if (!row) break;
      auto block_id = s->lenient_optional_text(0);
      auto path = s->lenient_optional_text(1);
      auto text = s->lenient_optional_text(3);
      if (!block_id || !path || !text) {
        s->reset();
        return Error{"knowledge index row is missing a column"};
      }
      Json page = s->is_null(2) ? Json() : Json(s->lenient_integer(2));
      auto unit = s->lenient_optional_text(4);
      out.blocks.push_back(Json{{"blockId", *block_id},
                                {"path", *path},
                                {"page", page},
                                {"text", truncate_with_ellipsis(compact_text_lines(*text, 420), 420)},
                                {"visualUnitId", unit ? Json(*unit) : Json()}});
    }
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
  auto opened = open_database_file(catalog_file, {.read_only = true});
  if (!opened.ok()) {
    write_error_line("[wander] failed to open knowledge index, continuing without visual excerpts: " + opened.error());
    return;
  }
  db_ = std::make_unique<SqliteConnection>(std::move(opened).value());
}

WanderIndexReader::~WanderIndexReader() = default;

Result<Json> WanderIndexReader::annotate(Json card) {
  if (!card.is_object()) return card;
  std::string id = wander_card_id(card);
  SourceStatus status{"not_indexed", Json::array()};
  bool ready = !id.empty();
  if (ready && db_) {
    ZARVO_TRY_ASSIGN(status, read_status(*db_, id));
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
