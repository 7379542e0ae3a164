// The in-memory table of written files' digests.
#include "helpers/written_file_digests.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <map>
#include <mutex>

#include "core/atomic_file.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

using Digest = std::array<unsigned char, 32>;

struct Recorded {
  Digest digest{};
  off_t size = 0;
  struct timespec mtime {};
  ino_t inode = 0;
};

Digest digest_of(std::string_view bytes) {
  Digest d{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), d.data(), &length, EVP_sha256(), nullptr);
  return d;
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

bool file_holds_recorded_bytes(const fs::path& path, std::string_view content) {
  struct stat st {};
  if (!stat_file(path, st)) return false;
  std::lock_guard<std::mutex> guard(table_lock());
  auto it = table().find(path.lexically_normal());
  if (it == table().end()) return false;
  const Recorded& r = it->second;
  return r.size == st.st_size && r.inode == st.st_ino &&
         r.mtime.tv_sec == st.st_mtim.tv_sec && r.mtime.tv_nsec == st.st_mtim.tv_nsec && r.digest == digest_of(content);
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
