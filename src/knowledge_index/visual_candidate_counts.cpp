// The visual candidate counts of the file index dashboard: image and PDF
// files counted by walking a scope's folders, and the cache of those counts
// in `knowledge_meta` under "visual-candidates:<source id>".
#include "knowledge_index/visual_candidate_counts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "helpers/error_text.h"
#include "helpers/time_texts.h"
#include "knowledge_index/visual_candidate_path.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCandidateKeyPrefix = "visual-candidates:";

}  // namespace

Result<std::optional<int64_t>> load_visual_candidate_count(SqliteConnection& db, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("SELECT value FROM knowledge_meta WHERE key = ?1"));
  stmt->bind(1, kCandidateKeyPrefix + source_id);
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row || stmt->is_null(0)) return std::optional<int64_t>();
  Result<std::string> value = stmt->text(0);
  if (!value.ok()) return std::optional<int64_t>();
  return parse_signed_decimal(*value);
}

Status store_visual_candidate_count(SqliteConnection& db, const std::string& source_id, int64_t count) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("INSERT OR REPLACE INTO knowledge_meta (key, value) VALUES (?1, ?2)"));
  return stmt->bind(1, kCandidateKeyPrefix + source_id).bind(2, std::to_string(count)).run();
}

Result<int64_t> count_source_visual_units(SqliteConnection& db, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT COUNT(*) FROM knowledge_visual_units WHERE source_id = ?1"));
  stmt->bind(1, source_id);
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return int64_t{0};
  return stmt->integer(0);
}

Result<bool> find_visual_candidate_file(const fs::path& path, const std::function<bool(const fs::path&)>& visit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return S_ISREG(info.st_mode) && is_visual_candidate_path(path) && visit(path);
  // Folders by (device, inode): one reached again through a link is passed over.
  std::set<std::pair<dev_t, ino_t>> visited{{info.st_dev, info.st_ino}};
  std::vector<fs::path> pending{path};
  while (!pending.empty()) {
    fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return Error{io_error_message(ec)};
    for (; it != end; it.increment(ec)) {
      const fs::path entry = it->path();
      struct stat entry_info {};
      if (::stat(entry.c_str(), &entry_info) != 0) {
        // A link whose target is gone is no file and no folder.
        struct stat link_info {};
        if (::lstat(entry.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) continue;
        return Error{std::string(std::strerror(errno)) + ": " + entry.string()};
      }
      if (S_ISDIR(entry_info.st_mode)) {
        if (visited.insert({entry_info.st_dev, entry_info.st_ino}).second) pending.push_back(entry);
      } else if (S_ISREG(entry_info.st_mode) && is_visual_candidate_path(entry) && visit(entry)) {
        return true;
      }
    }
    if (ec) return Error{io_error_message(ec)};
  }
  return false;
}

Result<int64_t> count_visual_candidate_files(const fs::path& path) {
  int64_t count = 0;
  ZARVO_TRY_ASSIGN(bool stopped, find_visual_candidate_file(path, [&](const fs::path&) {
                     ++count;
                     return false;
                   }));
  (void)stopped;
  return count;
}

int64_t refresh_visual_candidate_count(SqliteConnection& db, const std::string& source_id, const fs::path& path) {
  Result<int64_t> walked = count_visual_candidate_files(path);
  const int64_t count = walked.ok() ? *walked : 0;
  (void)store_visual_candidate_count(db, source_id, count);
  return count;
}

}  // namespace zarvo
