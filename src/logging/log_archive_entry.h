// Recognises one channel's compressed archives in the shared "archive" folder
// of the log folder, so the archive retention keeps each channel's own count.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zarvo {

struct LogArchiveMatch {
  std::filesystem::path path;
  std::filesystem::file_time_type modified;
};

// The entry's path and modification time when its name is "<channel>-…" and
// ends with ".zst"; none otherwise, or when its time cannot be read.
std::optional<LogArchiveMatch> log_archive_entry(const std::filesystem::directory_entry& entry,
                                                 std::string_view channel);

}  // namespace zarvo
