// The rows of a full-text match in the engine's rank order, read without the
// engine's sort. "ORDER BY rank" makes the engine sort every matching row
// with its position lists (what a LIMIT cuts comes after that sort), while a
// plain read of the same match computes the same rank per row; the rows are
// put in the sort's order, rank and then rowid as it leaves ties, a part at
// a time as far as the caller walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

struct RankedRow {
  int64_t rowid = 0;
  double rank = 0;
};

class RankedRows {
 public:
  // Every row of `match`, whose columns 0 and 1 are the rowid and the rank;
  // the statement is reset after its last row.
  static Result<RankedRows> read(SqliteStatement& match);

  size_t size() const { return rows_.size(); }
  // The row at place `i` of the order, i < size().
  const RankedRow& at(size_t i);

 private:
  std::vector<RankedRow> rows_;
  size_t ordered_ = 0;  // rows_[0, ordered_) are the first rows of the order
};

}  // namespace zarvo
