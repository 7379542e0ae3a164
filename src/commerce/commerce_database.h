// The commerce database "commerce.sqlite" in the workspace's assets/commerce
// folder: the folder, the file (with the renames of their older names), the
// schema and its additive migration, and the small helpers every record
// shares: stable ids for captured sources and the JSON text columns.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "helpers/sqlite_statement.h"
#include "json/json_write.h"

namespace zarvo {

// The answer of a read of one record that finds none.
inline constexpr std::string_view kNoRowsText = "Query returned no rows";

// assets/commerce of the active space's workspace, created when missing (an
// older assets/brand-workspace moved into its place first).
Result<std::filesystem::path> commerce_assets_dir(AppState& state);
// The same folder held beneath the workspace root, a link on the way refused.
Result<HeldFolder> held_commerce_folder(AppState& state);
// assets/commerce/media, created when missing.
Result<std::filesystem::path> commerce_media_dir(AppState& state);
// The database with the current schema; creates no row.
Result<SqliteConnection> open_commerce_database(AppState& state);
// The same on a folder already found (the capture status opens it so).
Result<SqliteConnection> open_commerce_database_in(const HeldFolder& commerce);
// Adds the column when the table lacks it; the three texts are fixed names,
// never outside input.
Status ensure_table_column(SqliteConnection& db, std::string_view table, std::string_view column,
                           std::string_view definition);

// The stored created_at of the row `id` of `table` (a fixed table name),
// or `fallback` when there is no such row.
Result<std::string> stored_created_at(SqliteConnection& db, std::string_view table, std::string_view id,
                                      const std::string& fallback);

// "<prefix>_<slug of source>_<12 hex of its SHA-256>": the same source always
// reaches the same row.
std::string stable_record_id(std::string_view prefix, std::string_view source);

// The first 6 bytes of SHA-256 as 12 lower-case hex digits.
namespace commerce {
std::string short_sha256_hex(std::string_view bytes);
}

// Compact JSON text, keys sorted; "{}" for what cannot be written.
std::string metadata_to_json_text(const Json& value);
// Exactly one JSON value (white space around allowed), else the default.
Json parse_json_text_or(std::string text, Json fallback);
// The same with an object as the fallback, into a value kept from the row
// before: the columns' default "{}" over an empty object leaves it as it is.
void read_json_object_text(std::string_view text, Json& into);

}  // namespace zarvo
