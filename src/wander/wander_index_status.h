// How far the knowledge index has read a wander card's source, written into
// the card: its readiness, its index status and up to six image-derived text
// blocks. One read-only connection serves a whole run.
#pragma once

#include <filesystem>
#include <memory>

#include "core/result.h"
#include "helpers/sqlite_statement.h"
#include "json/json_write.h"

namespace zarvo {

class WanderIndexReader {
 public:
  // Opens the catalog file read-only; an unopenable file leaves the reader
  // without a connection (every card then reads as not indexed but usable).
  explicit WanderIndexReader(const std::filesystem::path& catalog_file);
  ~WanderIndexReader();
  WanderIndexReader(const WanderIndexReader&) = delete;
  WanderIndexReader& operator=(const WanderIndexReader&) = delete;

  // The card with readyForWander, wanderIndexStatus and meta's three keys
  // added; a query's failure is the error.
  Result<Json> annotate(Json card);

 private:
  std::unique_ptr<SqliteConnection> db_;
};

// The label of a non-empty list of unfinished statuses: "failed" or "indexing".
std::string block_index_status_label(const std::vector<std::string>& statuses);

}  // namespace zarvo
