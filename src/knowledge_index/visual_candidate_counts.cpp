// The visual candidate counts of the file index dashboard: image and PDF
// files counted by walking a scope's folders, and the cache of those counts
// in `knowledge_meta` under "visual-candidates:<source id>".
#include "knowledge_index/visual_candidate_counts.h"

#include <sys/stat.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "helpers/error_text.h"
#include "helpers/folder_beneath.h"
#include "helpers/path_containment.h"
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

namespace {

// A folder the walk found and will list: where it lies beneath the folder it
// is reached from (the walked path's own, or the bound for a link's real
// path), what it was when found, and the path its entries are shown by. Only
// the descriptors of the walk's two starting folders stay open meanwhile.
struct FoundFolder {
  bool from_bound = false;
  fs::path inner;
  dev_t device = 0;
  ino_t inode = 0;
  fs::path shown;
};

// What lies at `inner` beneath the opened `base`, reached with no link
// followed; none when nothing is there (or a folder on the way is gone).
Result<std::optional<struct stat>> entry_within(int base, const fs::path& inner) {
  Result<OwnedFd> parent = open_folder_beneath(base, inner.parent_path());
  if (!parent.ok()) {
    if (parent.error_kind() == ErrorKind::NotFound) return std::optional<struct stat>();
    return std::move(parent).take_error();
  }
  return entry_beneath(parent->fd, inner.filename().string());
}

}  // namespace

Result<bool> find_visual_candidate_file(const fs::path& path,
                                        const std::function<bool(const fs::path&, uint64_t)>& visit,
                                        const std::optional<fs::path>& within) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return false;  // nothing there
  const fs::path bound = within ? fs::canonical(*within, ec) : real;
  if (ec || !real_path_lies_within(real, bound)) return false;
  // The path's own kind, beneath its folder opened from "/" with no link
  // followed; everything below it reached beneath descriptors.
  Result<OwnedFd> parent = open_real_folder(real.parent_path());
  if (!parent.ok()) return false;
  const std::string name = real.filename().string();
  const std::optional<struct stat> top = entry_beneath(parent->fd, name);
  if (!top) return false;
  if (!S_ISDIR(top->st_mode))
    return S_ISREG(top->st_mode) && is_visual_candidate_path(path) && visit(path, static_cast<uint64_t>(top->st_size));
  Result<OwnedFd> top_folder = open_folder_beneath(parent->fd, name);
  if (!top_folder.ok()) return Error{top_folder.error() + ": " + path.string()};
  // A link inside is reached again from the bound, by its real path.
  Result<OwnedFd> bound_folder = open_real_folder(bound);
  if (!bound_folder.ok()) return Error{bound_folder.error() + ": " + bound.string()};
  // Folders by (device, inode): one reached again through a link is passed over.
  std::set<std::pair<dev_t, ino_t>> visited{{top->st_dev, top->st_ino}};
  std::vector<FoundFolder> pending{{false, fs::path(), top->st_dev, top->st_ino, path}};
  while (!pending.empty()) {
    FoundFolder found = std::move(pending.back());
    pending.pop_back();
    const int base = found.from_bound ? bound_folder->fd : top_folder->fd;
    Result<OwnedFd> folder = open_folder_beneath(base, found.inner);
    if (!folder.ok()) {
      if (folder.error_kind() == ErrorKind::NotFound) continue;  // gone meanwhile
      return Error{folder.error() + ": " + found.shown.string()};
    }
    // A folder exchanged since it was found is not the one judged.
    struct stat opened {};
    if (::fstat(folder->fd, &opened) != 0 || opened.st_dev != found.device || opened.st_ino != found.inode) continue;
    ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, folder_entries(folder->fd));
    for (const FolderEntry& entry : entries) {
      FoundFolder next{found.from_bound, found.inner / entry.name, 0, 0, found.shown / entry.name};
      struct stat info = entry.info;
      if (S_ISLNK(info.st_mode)) {
        // A link counts as what it leads to only while that stays within the
        // bound, as the index walk decides: a folder or a picture of the
        // person's elsewhere is no candidate the index would ever read.
        const fs::path target = fs::canonical(next.shown, ec);
        if (ec || target == bound || !real_path_lies_within(target, bound)) continue;
        next.from_bound = true;
        next.inner = target.lexically_relative(bound);
        ZARVO_TRY_ASSIGN(std::optional<struct stat> reached, entry_within(bound_folder->fd, next.inner));
        if (!reached) continue;
        info = *reached;
      }
      if (S_ISDIR(info.st_mode)) {
        next.device = info.st_dev;
        next.inode = info.st_ino;
        if (visited.insert({info.st_dev, info.st_ino}).second) pending.push_back(std::move(next));
      } else if (S_ISREG(info.st_mode) && is_visual_candidate_path(next.shown) &&
                 visit(next.shown, static_cast<uint64_t>(info.st_size))) {
        return true;
      }
    }
  }
  return false;
}

Result<int64_t> count_visual_candidate_files(const fs::path& path, const std::optional<fs::path>& within) {
  int64_t count = 0;
  ZARVO_TRY_ASSIGN(bool stopped, find_visual_candidate_file(
                                     path,
                                     [&](const fs::path&, uint64_t) {
                                       ++count;
                                       return false;
                                     },
                                     within));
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
