// The in-memory table of written files' digests.
#include "helpers/written_file_digests.h"

#include <sys/stat.h>

#include <array>
#include <map>
#include <mutex>
#include <optional>

#include "core/atomic_file.h"
#include "helpers/sha256_digest.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

using Digest = Sha256Digest;

struct Recorded {
  Digest digest{};
  off_t size = 0;
  struct timespec mtime {};
  ino_t inode = 0;
};

Digest digest_of(std::span<const std::string_view> pieces) {
  Digest d{};
  // A digest that could not be made matches nothing recorded.
  if (!sha256_of(pieces, d)) d.fill(0xff);
  return d;
}

Digest digest_of(std::string_view bytes) {
  const std::string_view one[] = {bytes};
  return digest_of(one);
}

// Never destroyed: the store writer may still run while the process ends.
std::mutex& table_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<fs::path, Recorded>& table() {
  static auto* t = new std::map<fs::path, Recorded>;
  return *t;
}

bool stat_file(const fs::path& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

}  // namespace

namespace {

// What is recorded for `path` while the file is still the one it was
// recorded of.
std::optional<Recorded> recorded_untouched(const fs::path& path) {
  struct stat st {};
  if (!stat_file(path, st)) return std::nullopt;
  std::lock_guard<std::mutex> guard(table_lock());
  auto it = table().find(path.lexically_normal());
  if (it == table().end()) return std::nullopt;
  const Recorded& r = it->second;
  if (r.size == st.st_size && r.inode == st.st_ino && r.mtime.tv_sec == st.st_mtim.tv_sec &&
      r.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return r;
  return std::nullopt;
}

}  // namespace

bool file_holds_recorded_bytes(const fs::path& path, std::string_view content) {
  auto r = recorded_untouched(path);
  return r && r->digest == digest_of(content);
}

bool file_holds_recorded_pieces(const fs::path& path, std::span<const std::string_view> pieces) {
  auto r = recorded_untouched(path);
  if (!r) return false;
  uint64_t length = 0;
  for (std::string_view piece : pieces) length += piece.size();
  return length == static_cast<uint64_t>(r->size) && r->digest == digest_of(pieces);
}

void record_file_bytes(const fs::path& path, std::string_view content) {
  struct stat st {};
  std::lock_guard<std::mutex> guard(table_lock());
  if (!stat_file(path, st)) {
    table().erase(path.lexically_normal());
    return;
  }
  table()[path.lexically_normal()] = Recorded{digest_of(content), st.st_size, st.st_mtim, st.st_ino};
}

Status write_file_when_changed(const fs::path& path, std::string_view bytes, int mode, std::string_view content) {
  if (content.data() == nullptr) content = bytes;
  if (file_holds_recorded_bytes(path, content)) return ok_status();
  ZARVO_TRY_STATUS(write_file_atomic(path, bytes, mode));
  record_file_bytes(path, content);
  return ok_status();
}

}  // namespace zarvo
