// Start-up's removal of the store's stale temporary files.
#include "app_state/store_temporaries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <system_error>

#include "core/atomic_file.h"
#include "helpers/staging_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The folders beside the store whose files are written through temporary
// files of their own.
constexpr std::string_view kSessionFolders[] = {"sessions", "session-artifacts", "archived"};

// "<name>.tmp" or "<name>.tmp.<digits>": the names earlier builds wrote
// through, one per target, whatever the writer.
bool older_temporary_name(std::string_view name) {
  size_t tmp = name.rfind(".tmp");
  if (tmp == std::string_view::npos || tmp == 0) return false;
  std::string_view rest = name.substr(tmp + 4);
  if (rest.empty()) return true;
  return rest.size() > 1 && rest[0] == '.' && rest.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

bool stale(std::string_view name, const struct stat& info, std::chrono::system_clock::time_point started) {
  auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                       std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  if (auto writer = temporary_name_writer(name)) {
    // A pid of this process may be an earlier run's (pids are reused), so
    // only what is older than this start counts.
    if (*writer == ::getpid()) return changed < started;
    return !process_may_run(*writer);
  }
  return older_temporary_name(name) && changed < started;
}

size_t remove_stale_in(const fs::path& folder, std::chrono::system_clock::time_point started) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  size_t removed = 0;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (!stale(name, info, started)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

size_t remove_stale_store_temporaries(const fs::path& store_path) {
  const auto started = std::chrono::system_clock::now();
  const fs::path folder = store_path.has_parent_path() ? store_path.parent_path() : fs::path(".");
  size_t removed = remove_stale_in(folder, started);
  for (std::string_view sub : kSessionFolders) removed += remove_stale_in(folder / sub, started);
  return removed;
}

}  // namespace zarvo
