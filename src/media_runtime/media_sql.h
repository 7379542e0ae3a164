// A prepared statement of the media job database: values bound by number,
// columns read by name, errors as the database's own text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zarvo {

class MediaStatement {
 public:
  MediaStatement(sqlite3* db, std::string_view sql);
  ~MediaStatement();
  MediaStatement(const MediaStatement&) = delete;
  MediaStatement& operator=(const MediaStatement&) = delete;

  // The preparation's failure, if any.
  Status prepared() const;

  MediaStatement& bind(int index, std::string_view text);
  MediaStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  MediaStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  MediaStatement& bind(int index, const std::optional<std::string>& text);
  MediaStatement& bind(int index, int64_t number);
  MediaStatement& bind(int index, const std::optional<int64_t>& number);
  MediaStatement& bind_null(int index);

  // Steps once: true with a row, false when done.
  Result<bool> step();
  // Runs to the end; the number of rows changed.
  Result<int64_t> run();

  // Columns of the current row, by name.
  Result<std::string> text(std::string_view column) const;
  Result<std::optional<std::string>> optional_text(std::string_view column) const;
  Result<int64_t> integer(std::string_view column) const;
  Result<std::optional<int64_t>> optional_integer(std::string_view column) const;

  // The same by position (0 first), for a statement that lists its columns
  // in a fixed order; errors name the column as the statement does.
  Result<std::string> text_at(int index) const;
  Result<std::optional<std::string>> optional_text_at(int index) const;
  Result<int64_t> integer_at(int index) const;
  Result<std::optional<int64_t>> optional_integer_at(int index) const;
  // A text column's bytes in place, valid until the next step.
  Result<std::string_view> text_view_at(int index) const;
  Result<std::optional<std::string_view>> optional_text_view_at(int index) const;

 private:
  Result<int> column_index(std::string_view column) const;
  std::string column_name_at(int index) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int prepare_code_ = 0;
  std::string prepare_error_;
  // Column names and their indexes, in the statement's order, read once.
  mutable std::vector<std::pair<std::string, int>> columns_;
  mutable bool columns_read_ = false;
};

// Runs statements that take no values (a schema batch).
Status media_exec(sqlite3* db, std::string_view sql);

// Runs `body` inside BEGIN IMMEDIATE … COMMIT; a failed body rolls back and
// its error is the answer.
Status media_in_transaction(sqlite3* db, const std::function<Status()>& body);

}  // namespace zarvo
