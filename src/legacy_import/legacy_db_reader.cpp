// Reading the earlier product's database as JSON rows.
#include "legacy_import/legacy_db_reader.h"


#include <algorithm>
#include <limits>
#include <memory>

#include "helpers/sqlite_statement.h"
#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "legacy_import/legacy_db_connection.h"

namespace zarvo {

namespace {

std::string quote_doubling(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

Result<SqliteStatement> prepare(LegacyDatabase& database, const std::string& sql) {
  SqliteStatement statement(database.db, sql);
  if (!statement.prepared().ok()) return legacy_read_failure(database);
  return statement;
}

// Steps every row, handing column `column`'s text (empty for NULL) to `take`;
// each row counts against the connection's caps.
template <class Take>
Status for_each_text(LegacyDatabase& database, SqliteStatement& statement, int column, Take&& take) {
  for (;;) {
    Result<bool> row = statement.step();
    if (!row.ok()) return legacy_read_failure(database);
    if (!*row) return ok_status();
    std::optional<std::string_view> text = statement.lenient_text_view(column);
    if (!text && last_sqlite_failure(database.db) == SqliteFailure::OutOfMemory) return legacy_read_failure(database);
    ZARVO_TRY_STATUS(take_legacy_row(database, text ? text->size() : 0));
    take(text ? *text : std::string_view());
  }
}

// The "count" of a count query's first row; 0 for anything else.
int64_t count_of(const Result<std::vector<Json>>& rows) {
  if (!rows.ok() || rows->empty() || !rows->front().is_object()) return 0;
  auto found = rows->front().find("count");
  if (found == rows->front().end()) return 0;
  return legacy_integer(*found).value_or(0);
}

std::string count_sql(std::string_view table) {
  return "select json_object('count', count(*)) from " + quote_sql_identifier(table) + ";";
}

}  // namespace

std::string quote_sql_identifier(std::string_view name) { return quote_doubling(name, '"'); }

std::string quote_sql_text(std::string_view text) { return quote_doubling(text, '\''); }

Result<std::vector<Json>> query_legacy_json_rows(LegacyDatabase& connection, const std::string& sql) {
  ZARVO_TRY_ASSIGN(SqliteStatement statement, prepare(connection, sql));
  std::vector<Json> rows;
  ZARVO_TRY_STATUS(for_each_text(connection, statement, 0, [&](std::string_view text) {
    std::string_view trimmed = trim_view(text);
    if (trimmed.empty()) return;
    if (auto value = parse_bounded_json(trimmed); value.ok()) rows.push_back(std::move(value).value());
  }));
  return rows;
}

Result<std::vector<Json>> query_legacy_json_rows(const std::filesystem::path& db, const std::string& sql) {
  ZARVO_TRY_ASSIGN(auto connection, open_legacy_db(db));
  return query_legacy_json_rows(*connection, sql);
}

Result<LegacyColumnSet> legacy_table_columns(LegacyDatabase& connection, std::string_view table) {
  ZARVO_TRY_ASSIGN(SqliteStatement statement,
                   prepare(connection, "pragma table_info(" + quote_sql_identifier(table) + ")"));
  LegacyColumnSet columns;
  ZARVO_TRY_STATUS(for_each_text(connection, statement, 1, [&](std::string_view name) { columns.emplace(name); }));
  return columns;
}

Result<LegacyColumnSet> legacy_table_columns(const std::filesystem::path& db, std::string_view table) {
  ZARVO_TRY_ASSIGN(auto connection, open_legacy_db(db));
  return legacy_table_columns(*connection, table);
}

std::string legacy_column_expression(const LegacyColumnSpec& spec, const LegacyColumnSet& columns) {
  std::string expression;
  if (columns.contains(spec.column)) {
    std::string quoted = quote_sql_identifier(spec.column);
    switch (spec.kind) {
      case LegacyColumnKind::Plain: expression = quoted; break;
      case LegacyColumnKind::CastText: expression = "cast(" + quoted + " as text)"; break;
      case LegacyColumnKind::Coalesce: expression = "coalesce(" + quoted + ", " + spec.fallback + ")"; break;
    }
  } else {
    expression = spec.missing;
  }
  return quote_sql_text(spec.alias) + ", " + expression;
}

Result<std::vector<Json>> select_legacy_rows(const std::filesystem::path& db, std::string_view table,
                                             const std::vector<LegacyColumnSpec>& specs,
                                             const std::optional<LegacyOrder>& order) {
  ZARVO_TRY_ASSIGN(auto connection, open_legacy_db(db));
  return select_legacy_rows(*connection, table, specs, order);
}

Result<std::vector<Json>> select_legacy_rows(LegacyDatabase& connection, std::string_view table,
                                             const std::vector<LegacyColumnSpec>& specs,
                                             const std::optional<LegacyOrder>& order) {
  ZARVO_TRY_ASSIGN(LegacyColumnSet columns, legacy_table_columns(connection, table));
  if (columns.empty()) return std::vector<Json>{};
  std::string pairs;
  for (const LegacyColumnSpec& spec : specs) {
    if (!pairs.empty()) pairs += ", ";
    pairs += legacy_column_expression(spec, columns);
  }
  std::string order_clause;
  if (order && columns.contains(order->column))
    order_clause = " order by " + quote_sql_identifier(order->column) + " " + order->direction;
  return query_legacy_json_rows(connection, "select json_object(" + pairs + ") from " + quote_sql_identifier(table) +
                                                order_clause + ";");
}

int64_t count_legacy_rows(const std::filesystem::path& db, std::string_view table) {
  auto connection = open_legacy_db(db, legacy_detection_limits());
  if (!connection.ok()) return 0;
  return count_of(query_legacy_json_rows(**connection, count_sql(table)));
}

int64_t sum_legacy_rows(const std::filesystem::path& db, std::span<const std::string_view> tables) {
  auto connection = open_legacy_db(db, legacy_detection_limits());
  if (!connection.ok()) return 0;
  int64_t sum = 0;
  for (std::string_view table : tables) {
    auto rows = query_legacy_json_rows(**connection, count_sql(table));
    // A table that cannot be counted in time still says the file is there.
    if (failed_with(rows, ErrorKind::TimedOut)) return std::max<int64_t>(sum, 1);
    sum += count_of(rows);
  }
  return sum;
}

std::optional<int64_t> legacy_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(value.get<uint64_t>());
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

std::optional<Json> legacy_json_column(const Json& row, std::string_view key) {
  if (!row.is_object()) return std::nullopt;
  auto found = row.find(key);
  if (found == row.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return *found;
  const std::string& text = found->get_ref<const std::string&>();
  std::string_view trimmed = trim_view(text);
  if (trimmed.empty()) return std::nullopt;
  auto parsed = parse_bounded_json(trimmed);
  if (!parsed.ok()) return Json(text);
  return std::move(parsed).value();
}

}  // namespace zarvo
