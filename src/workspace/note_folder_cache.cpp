// The note folder reader's cache of parsed folders and the stamps it checks.
#include "workspace/note_folder_cache.h"

#include <sys/stat.h>

#include <atomic>

#include "core/lock.h"
#include "helpers/folder_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct NoteFolderCache {
  std::string knowledge_dir;
  std::shared_ptr<const NoteFolderEntries> entries;
};

Guarded<NoteFolderCache>& note_folder_cache() {
  static Guarded<NoteFolderCache> cache("note folder cache lock 已损坏");
  return cache;
}

std::atomic<int64_t>& settle_ns() {
  static std::atomic<int64_t> value{std::chrono::nanoseconds(std::chrono::seconds(2)).count()};
  return value;
}

std::atomic<uint64_t>& parsed_count() {
  static std::atomic<uint64_t> value{0};
  return value;
}

int64_t nanoseconds_of(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

namespace {

FileStamp stamp_of(const std::optional<struct stat>& info) {
  if (!info) return {};
  const struct stat& st = *info;
  return FileStamp{true,
                   uint64_t(st.st_dev),
                   uint64_t(st.st_ino),
                   uint64_t(st.st_size),
                   nanoseconds_of(st.st_mtim),
                   nanoseconds_of(st.st_ctim)};
}

}  // namespace

FileStamp take_file_stamp(const fs::path& path) {
  // The entry itself, looked at with no link on its way followed: the notes
  // are read beneath their folders held, so a link's target is never what a
  // record shows.
  return stamp_of(entry_at_real_path(path.lexically_normal()));
}

FileStamp take_file_stamp_beneath(const HeldFolder& folder, const fs::path& dir, const fs::path& path) {
  if (!folder.held()) return take_file_stamp(path);
  const fs::path normal = path.lexically_normal();
  const fs::path inner = normal.lexically_relative(dir.lexically_normal());
  if (inner.empty() || *inner.begin() == "..") return take_file_stamp(path);
  if (inner == ".") {
    // The folder itself, as it was opened at its name.
    struct stat info {};
    if (::fstat(folder.fd(), &info) != 0) return {};
    return stamp_of(info);
  }
  return stamp_of(folder.entry(inner));
}

std::shared_ptr<const NoteFolderEntries> kept_note_folders(const fs::path& knowledge_dir) {
  auto kept = note_folder_cache().with([&](NoteFolderCache& cache) -> std::shared_ptr<const NoteFolderEntries> {
    if (cache.knowledge_dir != knowledge_dir.string()) return nullptr;
    return cache.entries;
  });
  if (!kept.ok() || !kept.value()) return std::make_shared<const NoteFolderEntries>();
  return kept.value();
}

void keep_note_folders(const fs::path& knowledge_dir, NoteFolderEntries entries) {
  auto shared = std::make_shared<const NoteFolderEntries>(std::move(entries));
  (void)note_folder_cache().with([&](NoteFolderCache& cache) {
    cache.knowledge_dir = knowledge_dir.string();
    cache.entries = std::move(shared);
  });
}

void forget_note_folders() {
  (void)note_folder_cache().with([](NoteFolderCache& cache) { cache = NoteFolderCache{}; });
}

void set_note_folder_settle_time(std::chrono::milliseconds settle) {
  settle_ns().store(std::chrono::nanoseconds(settle).count());
}

std::chrono::nanoseconds note_folder_settle_time() { return std::chrono::nanoseconds(settle_ns().load()); }

uint64_t note_folders_parsed() { return parsed_count().load(); }

void count_note_folder_parsed() { parsed_count().fetch_add(1); }

}  // namespace zarvo
