// The primary brand's saves and reads.
#include "commerce/brand_saves.h"

#include "commerce/asset_refs.h"
#include "commerce/commerce_database.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

constexpr std::string_view kBrandColumns = "id, name, description, created_at, updated_at";

Status write_brand_row(SqliteConnection& db, const std::string& name, const std::optional<std::string>& description,
                       const std::string& created_at, const std::string& now) {
  ZARVO_TRY_ASSIGN(auto upsert,
                   BorrowedStatement::borrow(db,
                                             "INSERT INTO brand_records (id, name, description, created_at, "
                                             "updated_at) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(id) DO UPDATE "
                                             "SET name = excluded.name, description = excluded.description, "
                                             "updated_at = excluded.updated_at"));
  return upsert->bind(1, kPrimaryBrandId).bind(2, name).bind(3, description).bind(4, created_at).bind(5, now).run();
}

Result<bool> primary_brand_exists(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, "SELECT 1 FROM brand_records WHERE id = ?1"));
  query->bind(1, kPrimaryBrandId);
  return query->step();
}

}  // namespace

BrandWorkspaceBrand brand_from_row(const SqliteStatement& row) {
  return BrandWorkspaceBrand{row.lenient_text(0), row.lenient_text(1), row.lenient_optional_text(2),
                             row.lenient_text(3), row.lenient_text(4)};
}

Result<BrandWorkspaceBrand> load_brand_record(SqliteConnection& db, std::string_view id) {
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, "SELECT " + std::string(kBrandColumns) +
                                                                 " FROM brand_records WHERE id = ?1"));
  query->bind(1, id);
  ZARVO_TRY_ASSIGN(bool row, query->step());
  if (!row) return Error{std::string(kNoRowsText)};
  return brand_from_row(*query);
}

Result<std::vector<BrandWorkspaceBrand>> query_brand_record(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, "SELECT " + std::string(kBrandColumns) +
                                                                 " FROM brand_records WHERE id = ?1"));
  query->bind(1, kPrimaryBrandId);
  std::vector<BrandWorkspaceBrand> brands;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query->step());
    if (!row) break;
    brands.push_back(brand_from_row(*query));
  }
  return brands;
}

Result<BrandWorkspaceBrand> upsert_brand(SqliteConnection& db, AppState& state, const BrandMutationInput& input) {
  std::string name = trim_text(input.name);
  if (name.empty()) return Error{"品牌名称不能为空"};
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(std::string created_at, stored_created_at(db, "brand_records", kPrimaryBrandId, now));
  ZARVO_TRY_STATUS(write_brand_row(db, name, trimmed_nonempty(input.description), created_at, now));
  if (input.images) ZARVO_TRY_STATUS(replace_asset_refs(db, state, "brand", kPrimaryBrandId, *input.images));
  ZARVO_TRY_STATUS(savepoint.commit());
  return load_brand_record(db, kPrimaryBrandId);
}

Result<BrandWorkspaceBrand> upsert_primary_brand(SqliteConnection& db, AppState& state,
                                                 const std::optional<BrandMutationInput>& input) {
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  std::string now = now_millis_text();
  auto existing = load_brand_record(db, kPrimaryBrandId);
  std::optional<BrandWorkspaceBrand> stored;
  if (existing.ok()) stored = std::move(existing).value();
  std::string name;
  if (input && !is_blank(input->name)) name = trim_text(input->name);
  else if (stored) name = stored->name;
  else name = std::string(kUnnamedBrandName);
  std::optional<std::string> description = input ? trimmed_nonempty(input->description) : std::nullopt;
  if (!description && stored) description = stored->description;
  std::string created_at = stored ? stored->created_at : now;
  ZARVO_TRY_STATUS(write_brand_row(db, name, description, created_at, now));
  if (input && input->images) ZARVO_TRY_STATUS(replace_asset_refs(db, state, "brand", kPrimaryBrandId, *input->images));
  ZARVO_TRY_STATUS(savepoint.commit());
  return load_brand_record(db, kPrimaryBrandId);
}

Result<SqliteConnection> open_brand_workspace(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_commerce_database(state));
  // A workspace whose brand exists is opened without a write, so reads
  // leave the file as it was.
  ZARVO_TRY_ASSIGN(bool present, primary_brand_exists(db));
  if (present) return db;
  ZARVO_TRY_ASSIGN(auto write, SqliteTransaction::begin(db));
  ZARVO_TRY_ASSIGN(present, primary_brand_exists(db));
  if (!present) ZARVO_TRY_STATUS(upsert_primary_brand(db, state, std::nullopt));
  ZARVO_TRY_STATUS(write.commit());
  return db;
}

}  // namespace zarvo
