// Reading the earlier product's database "zarvo.db": every row comes back as
// one JSON object that SQLite itself builds (json_object), and every select is
// built from the columns the table really has, so a database of any older
// schema reads: a missing column becomes a literal, a missing table reads
// as empty. Nothing is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "legacy_import/legacy_db_connection.h"

namespace zarvo {

enum class LegacyColumnKind { Plain, CastText, Coalesce };

// One column of a legacy select. `fallback` (for Coalesce) and `missing` are
// raw SQL literals such as "'New Chat'" or "null", inserted as they stand.
struct LegacyColumnSpec {
  LegacyColumnKind kind = LegacyColumnKind::Plain;
  std::string fallback;
  std::string alias;
  std::string column;
  std::string missing;
};

struct LegacyOrder {
  std::string column;
  std::string direction;  // "asc" or "desc"
};

// Column names of one table, compared byte for byte.
using LegacyColumnSet = std::set<std::string, std::less<>>;

// "name" with inner double quotes doubled; 'text' with inner single quotes doubled.
std::string quote_sql_identifier(std::string_view name);
std::string quote_sql_text(std::string_view text);

// Each read goes either through a connection the caller opened (several reads
// of one import share its limits and its one private copy) or, given a path,
// through a connection of its own with the limits of an import.

// Runs one statement whose first column is JSON text; rows whose text is
// blank or no JSON are skipped. Errors are the library's own texts, the
// time budget's or a cap's.
Result<std::vector<Json>> query_legacy_json_rows(LegacyDatabase& connection, const std::string& sql);
Result<std::vector<Json>> query_legacy_json_rows(const std::filesystem::path& db, const std::string& sql);
// The table's column names; empty for a table that does not exist.
Result<LegacyColumnSet> legacy_table_columns(LegacyDatabase& connection, std::string_view table);
Result<LegacyColumnSet> legacy_table_columns(const std::filesystem::path& db, std::string_view table);
// The quoted alias, ", " and the column's expression (or the missing literal).
std::string legacy_column_expression(const LegacyColumnSpec& spec, const LegacyColumnSet& columns);
// One object per row; no query at all for a table without columns. The order
// applies only when its column exists.
Result<std::vector<Json>> select_legacy_rows(LegacyDatabase& connection, std::string_view table,
                                             const std::vector<LegacyColumnSpec>& specs,
                                             const std::optional<LegacyOrder>& order);
Result<std::vector<Json>> select_legacy_rows(const std::filesystem::path& db, std::string_view table,
                                             const std::vector<LegacyColumnSpec>& specs,
                                             const std::optional<LegacyOrder>& order);
// The table's row count within the limits of detection; 0 on any failure (no
// such table, no database, no regular file, out of time).
int64_t count_legacy_rows(const std::filesystem::path& db, std::string_view table);
// The sum of the tables' counts through one connection within the limits of
// detection (one private copy of a database with a write-ahead log, not one
// per table). A count that runs out of time ends the sum, at least 1: the
// database is there, and its import will say that it took too long.
int64_t sum_legacy_rows(const std::filesystem::path& db, std::span<const std::string_view> tables);
// A JSON integer within the signed 64-bit range; none for anything else.
std::optional<int64_t> legacy_integer(const Json& value);
// A legacy column that holds JSON as text: the parsed value, the text itself
// when it does not parse, none for absent, null or blank; other JSON as is.
std::optional<Json> legacy_json_column(const Json& row, std::string_view key);

}  // namespace zarvo
