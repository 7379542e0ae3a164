// Ranked rows put in order a part at a time.
#include "knowledge_index/ranked_rows.h"

#include <algorithm>

namespace zarvo {

namespace {

constexpr size_t kFirstPart = 64;

bool before(const RankedRow& a, const RankedRow& b) {
  return a.rank < b.rank || (a.rank == b.rank && a.rowid < b.rowid);
}

}  // namespace

Result<RankedRows> RankedRows::read(SqliteStatement& match) {
  RankedRows out;
  while (true) {
    auto stepped = match.step();
    if (!stepped.ok()) {
      match.reset();
      return std::move(stepped).take_error();
    }
    if (!*stepped) break;
    ZARVO_TRY_ASSIGN(int64_t rowid, match.integer(0));
    ZARVO_TRY_ASSIGN(double rank, match.real(1));
    out.rows_.push_back({rowid, rank});
  }
  match.reset();
  return out;
}

const RankedRow& RankedRows::at(size_t i) {
  if (i >= ordered_) {
    // Each part at least doubles what is in order, so a walk to place n
    // costs about one sort of n rows, however far it goes.
    const size_t upto = std::min(rows_.size(), std::max({i + 1, 2 * ordered_, kFirstPart}));
    std::partial_sort(rows_.begin() + static_cast<std::ptrdiff_t>(ordered_),
                      rows_.begin() + static_cast<std::ptrdiff_t>(upto), rows_.end(), before);
    ordered_ = upto;
  }
  return rows_[i];
}

}  // namespace zarvo
