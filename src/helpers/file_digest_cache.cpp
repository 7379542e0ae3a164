// The remembered digests: one process-wide table behind its own mutex.
#include "helpers/file_digest_cache.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "helpers/file_hash.h"

namespace zarvo {

namespace {

// Beyond this many files the table starts again empty: the digests are only
// a shortcut, and a library this large still hashes each file once per walk.
constexpr size_t kMaxRemembered = 200000;

struct VersionOrder {
  static auto key(const FileVersion& v) {
    const FileIdentity& i = v.identity;
    return std::tie(i.device, i.inode, i.size, i.mtime.tv_sec, i.mtime.tv_nsec, v.changed.tv_sec, v.changed.tv_nsec);
  }
  bool operator()(const FileVersion& a, const FileVersion& b) const { return key(a) < key(b); }
};

// Walks look digests up from several threads at once; only a new digest
// takes the table alone.
struct DigestTable {
  std::shared_mutex mutex;
  std::map<FileVersion, std::string, VersionOrder> digests;
};

DigestTable& digest_table() {
  static auto* table = new DigestTable;
  return *table;
}

void remember(const FileVersion& version, const std::string& digest) {
  DigestTable& table = digest_table();
  std::lock_guard lock(table.mutex);
  if (table.digests.size() >= kMaxRemembered) table.digests.clear();
  table.digests.insert_or_assign(version, digest);
}

std::optional<std::string> remembered(const FileVersion& version) {
  DigestTable& table = digest_table();
  std::shared_lock lock(table.mutex);
  auto found = table.digests.find(version);
  if (found == table.digests.end()) return std::nullopt;
  return found->second;
}

FileVersion version_of(const struct stat& info) {
  return FileVersion{FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim}, info.st_ctim};
}

}  // namespace

Result<FileVersion> regular_file_version(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return make_error(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  return version_of(info);
}

Result<std::string> regular_file_sha256(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(FileVersion before, regular_file_version(path));
  if (auto kept = remembered(before)) return std::move(*kept);
  ZARVO_TRY_ASSIGN(std::string digest, sha256_file_hex(path));
  auto after = regular_file_version(path);
  if (after.ok() && after.value() == before) remember(before, digest);
  return digest;
}

PathDigest path_sha256(const std::string& path) {
  struct stat info {};
  PathDigest out;
  out.present = ::stat(path.c_str(), &info) == 0;
  if (!out.present || !S_ISREG(info.st_mode)) return out;
  if ((out.digest = remembered(version_of(info)))) return out;
  if (auto digest = regular_file_sha256(std::filesystem::path(path)); digest.ok())
    out.digest = std::move(digest).value();
  return out;
}

void remember_copy_sha256(const std::filesystem::path& source, const FileVersion& source_version,
                          const std::filesystem::path& copy, const std::string& digest) {
  auto now = regular_file_version(source);
  if (!now.ok() || !(now.value() == source_version)) return;
  if (auto copied = regular_file_version(copy); copied.ok()) remember(copied.value(), digest);
}

Result<FileVersion> descriptor_file_version(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  return version_of(info);
}

void remember_copy_sha256(int source_fd, const FileVersion& source_version, const std::filesystem::path& copy,
                          const std::string& digest) {
  auto now = descriptor_file_version(source_fd);
  if (!now.ok() || !(now.value() == source_version)) return;
  if (auto copied = regular_file_version(copy); copied.ok()) remember(copied.value(), digest);
}

std::optional<std::string> remembered_sha256(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return remembered(version_of(info));
}

void remember_read_sha256(const struct stat& before, const struct stat& after, const std::string& digest) {
  if (S_ISREG(before.st_mode) && version_of(before) == version_of(after)) remember(version_of(before), digest);
}

}  // namespace zarvo
