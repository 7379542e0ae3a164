// One channel's archives among the shared archive folder's entries.
#include "logging/log_archive_entry.h"

#include <string>

#include "helpers/text_basics.h"

namespace zarvo {

std::optional<LogArchiveMatch> log_archive_entry(const std::filesystem::directory_entry& entry,
                                                 std::string_view channel) {
  auto file_name = entry.path().filename();
  if (file_name.empty()) return std::nullopt;
  std::string name = utf8_lossy(file_name.native());
  std::string prefix = std::string(channel) + "-";
  if (!starts_with(name, prefix) || name.size() <= 3 || !ends_with(name, ".zst")) return std::nullopt;
  // The kind of the entry is not looked at: a folder that fits is taken too.
  std::error_code ec;
  auto modified = entry.last_write_time(ec);
  if (ec) return std::nullopt;
  return LogArchiveMatch{entry.path(), modified};
}

}  // namespace zarvo
