// Skipping rewrites of files whose bytes would not change: the SHA-256 of
// what was last written (or read back) per path, with the file's size and
// modification time at that moment, held in memory for the process. A file
// changed or removed by anything else is written again.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// True when `path` is untouched since `content` was last recorded for it.
// `content` is what identifies the file's bytes: the bytes themselves, or
// their form without a member that changes on every write.
bool file_holds_recorded_bytes(const std::filesystem::path& path, std::string_view content);

// The same for bytes given as pieces written one after the other; pieces
// whose length is not the recorded file's are not digested.
bool file_holds_recorded_pieces(const std::filesystem::path& path, std::span<const std::string_view> pieces);

// Records that `path` now holds `content` (after a write that succeeded).
void record_file_bytes(const std::filesystem::path& path, std::string_view content);

// Writes `bytes` through a fresh temporary file, fsync and rename unless the
// file still holds `content` (the bytes when not given); records it after a
// write.
Status write_file_when_changed(const std::filesystem::path& path, std::string_view bytes, int mode,
                               std::string_view content = {});

}  // namespace zarvo
