// Inserting a media row under an id no other writer took.
#include "media_runtime/media_row_ids.h"

#include "helpers/time_ids.h"

namespace zarvo {

namespace {

// Ids move forward a millisecond at a time; another writer makes a few at
// most in the time one insert takes.
constexpr int kIdTries = 1000;

}  // namespace

Status insert_under_free_id(std::string_view prefix, std::string_view key, std::string& id,
                            const std::function<Status(const std::string&)>& insert) {
  const std::string taken = "UNIQUE constraint failed: " + std::string(key);
  for (int tried = 0;; ++tried) {
    Status inserted = insert(id);
    if (inserted.ok() || inserted.error().find(taken) == std::string::npos || tried + 1 >= kIdTries) return inserted;
    id = timestamped_id(prefix);
  }
}

}  // namespace zarvo
