// Digests of files read beneath a held folder.
#include "helpers/held_file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "core/paths.h"
#include "helpers/file_digest_cache.h"
#include "helpers/file_hash.h"

namespace zarvo {

Result<std::string> sha256_held_file_hex(const HeldFolder& folder, const std::filesystem::path& inner) {
  ZARVO_TRY_ASSIGN(OwnedFd file, folder.open_file(inner, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  struct stat before {};
  if (::fstat(file.fd, &before) != 0) return make_error(errno_error_text(errno));
  if (!S_ISREG(before.st_mode)) return make_error("not a regular file: " + folder.shown(inner).string());
  if (std::optional<std::string> known = remembered_sha256(before)) return std::move(*known);
  ZARVO_TRY_ASSIGN(std::string digest, sha256_descriptor_hex(file.fd));
  struct stat after {};
  if (::fstat(file.fd, &after) == 0) remember_read_sha256(before, after, digest);
  return digest;
}

Result<std::string> sha256_real_file_hex(const std::filesystem::path& real) {
  if (!real.is_absolute() || !real.has_filename()) return make_error("not a file path: " + real.string());
  ZARVO_TRY_ASSIGN(HeldFolder folder, HeldFolder::open_real(real.parent_path()));
  return sha256_held_file_hex(folder, real.filename());
}

}  // namespace zarvo
