// Staging names, their removal on every path and the start's removal of
// those a killed or refused run left.
#include "helpers/staging_paths.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>

#include "core/paths.h"
#include "helpers/held_folder.h"
#include "helpers/process_start.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The largest pid Linux hands out (its pid_max ceiling): a longer number in
// a name is a time, not a pid.
constexpr long kMaxPid = 4194304;

// The pid of "<prefix>-<pid>-…" (or "<prefix>-<pid>"), when `name` is so
// named and the number can be a pid.
std::optional<long> staging_pid(std::string_view name, std::string_view prefix) {
  std::string_view rest = name.substr(prefix.size() + 1);
  std::string_view digits = rest.substr(0, rest.find('-'));
  if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  long pid = std::stol(std::string(digits));
  if (pid <= 0 || pid > kMaxPid) return std::nullopt;
  return pid;
}

// When "<prefix>-<pid>-<ms>-<n>" was named, from its milliseconds.
std::optional<std::chrono::system_clock::time_point> staging_named_at(std::string_view name, std::string_view prefix) {
  std::string_view rest = name.substr(prefix.size() + 1);
  const size_t after_pid = rest.find('-');
  if (after_pid == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(after_pid + 1);
  std::string_view digits = rest.substr(0, rest.find('-'));
  if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::milliseconds(std::stoll(std::string(digits)))));
}

bool changed_before(const struct stat& info, std::chrono::system_clock::time_point moment) {
  auto changed = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return changed < moment;
}

}  // namespace

std::string staging_name(std::string_view prefix) {
  static std::atomic<unsigned long> counter{0};
  return std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + std::to_string(now_millis()) + "-" +
         std::to_string(counter.fetch_add(1));
}

bool process_may_run(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH); }

Status remove_path_as_is(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return ok_status();
  // remove_all does not follow links: a link inside is removed as a link.
  if (status.type() == fs::file_type::directory) fs::remove_all(path, ec);
  else fs::remove(path, ec);
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

StagingPath::~StagingPath() {
  if (!kept_ && !path_.empty()) (void)remove_path_as_is(path_);
}

bool is_stale_staging_entry(std::string_view name, const struct stat& info,
                            std::initializer_list<std::string_view> prefixes) {
  std::optional<std::string_view> prefix;
  for (std::string_view p : prefixes)
    if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 && name[p.size()] == '-') prefix = p;
  if (!prefix || info.st_uid != ::geteuid()) return false;
  std::optional<long> pid = staging_pid(name, *prefix);
  if (pid && *pid != ::getpid()) return !process_may_run(*pid);
  const auto started = process_start_time();
  if (pid) {
    // This process's pid: what it is writing now was named after it
    // started; an earlier process that had the pid named its own before.
    auto named = staging_named_at(name, *prefix);
    return named ? *named < started : changed_before(info, started);
  }
  return changed_before(info, started);
}

size_t remove_stale_staging(const fs::path& folder, std::initializer_list<std::string_view> prefixes) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  size_t removed = 0;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    if (is_stale_staging_entry(name, info, prefixes) && remove_path_as_is(it->path()).ok()) ++removed;
  }
  return removed;
}

size_t remove_stale_staging(const HeldFolder& folder, std::initializer_list<std::string_view> prefixes) {
  auto entries = folder.entries();
  if (!entries.ok()) return 0;
  size_t removed = 0;
  for (const FolderEntry& entry : *entries)
    if (is_stale_staging_entry(entry.name, entry.info, prefixes) && folder.remove(entry.name).ok()) ++removed;
  return removed;
}

}  // namespace zarvo
