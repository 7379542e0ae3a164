// The fingerprint of a source file (content hash, size, modification time),
// by which the indexer and the catalog refresh tell whether a file changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace zarvo {

struct SourceFingerprint {
  // SipHash-1-3 of the bytes under the zero key, 16 lower-case hex digits.
  std::string content_hash;
  int64_t size_bytes = 0;
  // Unix milliseconds; 0 before 1970.
  int64_t mtime_ms = 0;

  bool operator==(const SourceFingerprint&) const = default;
};

// Follows links; the file-system error's text when the file cannot be
// examined, opened or read (a folder fails on its read).
Result<SourceFingerprint> file_fingerprint(const std::filesystem::path& path);

// The same, without reading the file again when this process hashed it
// before and it is still that file as then: the same device, inode, size,
// modification and change times (a write moves the change time, which no
// call can set back). A file changed in the two seconds before it was hashed
// is hashed again the next time (its change time may not have moved yet).
Result<SourceFingerprint> remembered_file_fingerprint(const std::filesystem::path& path);
// The same for the file open at `fd` (read from its start with pread, the
// descriptor's offset untouched), remembered under `path`, the name the walk
// met it by: what is hashed is the opened file, whatever the name leads to now.
Result<SourceFingerprint> remembered_opened_fingerprint(const std::filesystem::path& path, int fd);
// The remembered fingerprint alone, when the file is still the one hashed;
// none otherwise (nothing is read but the file's status).
std::optional<SourceFingerprint> fingerprint_if_remembered(const std::filesystem::path& path);

}  // namespace zarvo
