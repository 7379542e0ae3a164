// The commerce database file, its schema and migration.
#include "commerce/commerce_database.h"

#include <array>
#include <system_error>

#include "app_state/workspace.h"
#include "helpers/error_text.h"
#include "helpers/sqlite_statement.h"
#include "helpers/text_paths.h"
#include "helpers/file_hash.h"

namespace fs = std::filesystem;

namespace zarvo {

namespace {

// Settings of each connection; they write nothing.
constexpr std::string_view kConnectionSettings = "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;";

// The schema's version, kept in the file's user_version once the schema and
// its column additions are in place: an open of a current file reads it and
// writes nothing.
constexpr int kSchemaVersion = 1;

constexpr std::string_view kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS brand_records (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS asset_refs (
  id TEXT PRIMARY KEY,
  owner_type TEXT NOT NULL,
  owner_id TEXT NOT NULL,
  path TEXT NOT NULL,
  role TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_asset_refs_owner ON asset_refs(owner_type, owner_id, role, id);
CREATE TABLE IF NOT EXISTS product_records (
  id TEXT PRIMARY KEY,
  brand_id TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  metadata_json TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY(brand_id) REFERENCES brand_records(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_products_brand_id ON product_records(brand_id, updated_at DESC, id);
CREATE TABLE IF NOT EXISTS product_skus (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL,
  name TEXT NOT NULL,
  variant_text TEXT NOT NULL DEFAULT '',
  option_path_json TEXT NOT NULL DEFAULT '[]',
  price TEXT,
  currency TEXT,
  stock_text TEXT,
  external_model_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY(product_id) REFERENCES product_records(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_skus_product_id ON product_skus(product_id, updated_at DESC, id);
CREATE TABLE IF NOT EXISTS product_detail_pages (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL,
  platform TEXT NOT NULL,
  market TEXT NOT NULL DEFAULT '',
  locale TEXT NOT NULL DEFAULT '',
  title TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(product_id, platform, market, locale),
  FOREIGN KEY(product_id) REFERENCES product_records(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_detail_pages_product_platform ON product_detail_pages(product_id, platform, market, locale);
CREATE TABLE IF NOT EXISTS product_asset_groups (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL,
  content_type TEXT NOT NULL,
  platform TEXT NOT NULL DEFAULT '',
  market TEXT NOT NULL DEFAULT '',
  locale TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  metadata_json TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(product_id, content_type, platform, market, locale, title),
  FOREIGN KEY(product_id) REFERENCES product_records(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_product_asset_groups_product ON product_asset_groups(product_id, content_type, platform, market, locale, updated_at DESC, id);
CREATE TABLE IF NOT EXISTS product_listings (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL,
  platform TEXT NOT NULL,
  market TEXT NOT NULL DEFAULT '',
  locale TEXT NOT NULL DEFAULT '',
  source_url TEXT,
  external_shop_id TEXT,
  external_item_id TEXT,
  title TEXT,
  shop_name TEXT,
  mall_badge TEXT,
  rating_value TEXT,
  rating_count TEXT,
  sold_count TEXT,
  favorite_count TEXT,
  current_price TEXT,
  original_price TEXT,
  discount_text TEXT,
  currency TEXT,
  stock_text TEXT,
  shipping_text TEXT,
  guarantee_text TEXT,
  promotion_text TEXT,
  review_capture_status TEXT,
  review_pages_captured INTEGER NOT NULL DEFAULT 0,
  review_count_captured INTEGER NOT NULL DEFAULT 0,
  review_stop_reason TEXT,
  metadata_json TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(product_id, platform, market, locale, source_url),
  FOREIGN KEY(product_id) REFERENCES product_records(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_product_listings_product ON product_listings(product_id, platform, updated_at DESC, id);
CREATE TABLE IF NOT EXISTS product_reviews (
  id TEXT PRIMARY KEY,
  listing_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  platform_review_id TEXT,
  rating TEXT,
  author_name TEXT,
  reviewed_at_text TEXT,
  variation_text TEXT,
  comment_text TEXT,
  seller_response TEXT,
  helpful_text TEXT,
  metadata_json TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(listing_id, platform_review_id),
  FOREIGN KEY(listing_id) REFERENCES product_listings(id) ON DELETE CASCADE,
  FOREIGN KEY(product_id) REFERENCES product_records(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_product_reviews_listing ON product_reviews(listing_id, updated_at DESC, id);
CREATE TABLE IF NOT EXISTS product_capture_documents (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL,
  listing_id TEXT,
  summary_path TEXT,
  snapshot_path TEXT,
  snapshot_hash TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY(product_id) REFERENCES product_records(id) ON DELETE CASCADE,
  FOREIGN KEY(listing_id) REFERENCES product_listings(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_product_capture_documents_product ON product_capture_documents(product_id, updated_at DESC, id);
CREATE TABLE IF NOT EXISTS product_video_creators (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  gender TEXT NOT NULL,
  age_range TEXT NOT NULL,
  appearance TEXT NOT NULL,
  region TEXT,
  country TEXT,
  skin_tone TEXT,
  body_type TEXT NOT NULL,
  details TEXT,
  market_snapshot_json TEXT NOT NULL DEFAULT '{}',
  persona_json TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_product_video_creators_updated ON product_video_creators(updated_at DESC, id);
)SQL";

struct ColumnAddition {
  std::string_view table, column, definition;
};

constexpr std::array<ColumnAddition, 12> kColumnAdditions{{
    {"product_records", "metadata_json", "TEXT NOT NULL DEFAULT '{}'"},
    {"product_skus", "variant_text", "TEXT NOT NULL DEFAULT ''"},
    {"product_skus", "option_path_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"product_skus", "price", "TEXT"},
    {"product_skus", "currency", "TEXT"},
    {"product_skus", "stock_text", "TEXT"},
    {"product_skus", "external_model_id", "TEXT"},
    {"product_video_creators", "region", "TEXT"},
    {"product_video_creators", "country", "TEXT"},
    {"product_video_creators", "skin_tone", "TEXT"},
    {"product_video_creators", "market_snapshot_json", "TEXT NOT NULL DEFAULT '{}'"},
    {"product_video_creators", "persona_json", "TEXT NOT NULL DEFAULT '{}'"},
}};

// The older database file moves with its log: rows still held in "-wal"
// would be lost if the main file moved alone. The log files move first, so a
// crash between the moves leaves the older name in place to be tried again.
// Each is looked at as it is: a link there is no file of the app's.
Status move_older_database(const HeldFolder& commerce, const std::string& older, const std::string& target) {
  for (std::string_view suffix : {"-wal", "-shm"}) {
    const std::string from = older + std::string(suffix);
    if (commerce.entry(from)) ZARVO_TRY_STATUS(commerce.rename(from, target + std::string(suffix)));
  }
  return commerce.rename(older, target);
}

}  // namespace

Result<HeldFolder> held_commerce_folder(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder assets, held_subjects_folder(state));
  // The folder's older name moves in, each looked at as it is: a link there
  // is no folder of the app's.
  if (!assets.entry("commerce") && assets.is_folder("brand-workspace"))
    ZARVO_TRY_STATUS(assets.rename("brand-workspace", "commerce"));
  return assets.folder("commerce", true);
}

Result<fs::path> commerce_assets_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  return commerce.path();
}

Result<fs::path> commerce_media_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  ZARVO_TRY_ASSIGN(HeldFolder media, commerce.folder("media", true));
  return media.path();
}

namespace {

// The schema's one step: the tables and indexes, and the columns an older
// file lacks.
Status create_commerce_schema(SqliteConnection& db) {
  ZARVO_TRY_STATUS(db.exec(kSchema));
  for (const ColumnAddition& addition : kColumnAdditions)
    ZARVO_TRY_STATUS(ensure_table_column(db, addition.table, addition.column, addition.definition));
  return ok_status();
}

// The schema made current, once per file in a process (the layer runs it at
// the first open of each file); a current file is only read.
Status migrate_commerce_database(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(int64_t version, read_user_version(db));
  if (version >= kSchemaVersion) return ok_status();
  // Write-ahead logging is set outside a transaction.
  ZARVO_TRY_STATUS(db.exec("PRAGMA journal_mode = WAL"));
  static const std::array<SqliteSchemaStep, kSchemaVersion> steps{create_commerce_schema};
  return run_schema_steps(db, steps);
}

}  // namespace

Result<SqliteConnection> open_commerce_database_in(const HeldFolder& commerce) {
  constexpr std::string_view kFile = "commerce.sqlite";
  constexpr std::string_view kOlderFile = "brand-workspace.sqlite";
  if (!commerce.entry(kFile) && commerce.entry(kOlderFile))
    ZARVO_TRY_STATUS(move_older_database(commerce, std::string(kOlderFile), std::string(kFile)));
  static const SqliteFileSetup setup{
      .connection_sql = kConnectionSettings,
      .migrate = migrate_commerce_database,
  };
  return lease_database_beneath(commerce, kFile, setup);
}

Result<SqliteConnection> open_commerce_database(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  return open_commerce_database_in(commerce);
}

Status ensure_table_column(SqliteConnection& db, std::string_view table, std::string_view column,
                           std::string_view definition) {
  ZARVO_TRY_ASSIGN(auto info, BorrowedStatement::borrow(db, "PRAGMA table_info(" + std::string(table) + ")"));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, info->step());
    if (!row) break;
    if (info->lenient_text(1) == column) return ok_status();
  }
  return db.exec("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                 std::string(definition));
}

Result<std::string> stored_created_at(SqliteConnection& db, std::string_view table, std::string_view id,
                                      const std::string& fallback) {
  ZARVO_TRY_ASSIGN(auto query,
                   BorrowedStatement::borrow(db, "SELECT created_at FROM " + std::string(table) + " WHERE id = ?1"));
  query->bind(1, id);
  ZARVO_TRY_ASSIGN(bool row, query->step());
  return row ? query->lenient_text(0) : fallback;
}

namespace commerce {
std::string short_sha256_hex(std::string_view bytes) { return sha256_text_hex(bytes).substr(0, 12); }
}  // namespace commerce

std::string stable_record_id(std::string_view prefix, std::string_view source) {
  std::string slug = sanitize_file_name(source);
  return std::string(prefix) + "_" + slug + "_" + commerce::short_sha256_hex(source);
}

std::string metadata_to_json_text(const Json& value) {
  std::string out;
  write_json_compact(out, value);
  if (out.empty()) return "{}";
  return out;
}

Json parse_json_text_or(std::string text, Json fallback) {
  // The columns' defaults, which most rows hold, need no reader.
  if (text == "{}") return Json::object();
  if (text == "[]") return Json::array();
  auto parsed = parse_json_value(text);
  if (!parsed) return fallback;
  return std::move(*parsed);
}

void read_json_object_text(std::string_view text, Json& into) {
  if (text == "{}" && into.is_object() && into.empty()) return;
  into = parse_json_text_or(std::string(text), Json::object());
}

}  // namespace zarvo
