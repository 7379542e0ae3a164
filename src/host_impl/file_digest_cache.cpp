// The remembered digests: one process-wide table behind its own mutex.
#include "host_impl/file_digest_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "host_impl/file_hash.h"

namespace zarvo {

namespace {

// Beyond this many files the table starts again empty: the digests are only
// a shortcut, and a library this large still hashes each file once per walk.
constexpr size_t kMaxRemembered = 200000;

struct DigestTable {
  std::mutex mutex;
  std::map<FileVersion, std::string> digests;
};

DigestTable& digest_table() {
  static DigestTable table;
  return table;
}

void remember(DigestTable& table, const FileVersion& version, const std::string& digest) {
  std::lock_guard lock(table.mutex);
  if (table.digests.size() >= kMaxRemembered) table.digests.clear();
  table.digests.insert_or_assign(version, digest);
}

}  // namespace

Result<FileVersion> regular_file_version(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return make_error(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  return FileVersion{info.st_dev, info.st_ino, info.st_size, static_cast<int64_t>(info.st_mtim.tv_sec),
                     static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

Result<std::string> regular_file_sha256(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(FileVersion before, regular_file_version(path));
  DigestTable& table = digest_table();
  {
    std::lock_guard lock(table.mutex);
    auto found = table.digests.find(before);
    if (found != table.digests.end()) return found->second;
  }
  ZARVO_TRY_ASSIGN(std::string digest, sha256_file_hex(path));
  auto after = regular_file_version(path);
  if (after.ok() && after.value() == before) remember(table, before, digest);
  return digest;
}

std::optional<std::string> remembered_sha256(const FileVersion& version) {
  DigestTable& table = digest_table();
  std::lock_guard lock(table.mutex);
  auto found = table.digests.find(version);
  if (found == table.digests.end()) return std::nullopt;
  return found->second;
}

void remember_copy_sha256(const std::filesystem::path& source, const FileVersion& source_version,
                          const std::filesystem::path& copy, const std::string& digest) {
  auto now = regular_file_version(source);
  if (!now.ok() || now.value() != source_version) return;
  auto copied = regular_file_version(copy);
  if (copied.ok()) remember(digest_table(), copied.value(), digest);
}

}  // namespace zarvo
