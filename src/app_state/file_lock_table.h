// One in-process lock per file path, for the index files whose
// read-modify-write cycles would otherwise lose each other's entries when
// two tasks end at once. The table only grows; a path's mutex lives as long
// as the process.
#pragma once

#include <filesystem>
#include <mutex>

namespace zarvo {

// Holds the lock of `path` (compared after lexical normalisation) until the
// returned guard goes out of scope. Not re-entrant: a holder must not ask
// for the same path again.
[[nodiscard]] std::unique_lock<std::mutex> lock_file_path(const std::filesystem::path& path);

}  // namespace zarvo
