// One process-wide lock per file or folder (by its real path), for work that
// reads, changes and writes back a workspace file: two such runs over one
// file never interleave, so neither loses the other's change.
#pragma once

#include <filesystem>
#include <mutex>

namespace zarvo {

// Holds the lock of `path` (the real path of its deepest existing ancestor,
// with the rest as written) until the returned lock ends.
std::unique_lock<std::mutex> lock_path(const std::filesystem::path& path);

}  // namespace zarvo
