// A media job's staged inputs, removed at the job's end and, after a kill,
// at the next start.
#include "tools/app_cli/media_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/folder_files.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The job folders whose staging lives now: a start's clean-up passes them by.
// A folder is entered here before anything is staged in it, and the clean-up
// looks and removes under the same lock, so it never takes a copy a running
// job is about to read.
struct RunningStagings {
  std::mutex mutex;
  std::vector<std::string> folders;
};

RunningStagings& running() {
  // Never destroyed: a job may end while the program exits.
  static auto* stagings = new RunningStagings();
  return *stagings;
}

std::string folder_key(const fs::path& folder) { return folder.lexically_normal().string(); }

// Where the job folders of running stagings are noted, one file each.
fs::path staging_notes_dir() { return app_data_dir() / "media-staging"; }

bool is_running(const fs::path& folder) {
  const std::vector<std::string>& held = running().folders;
  return std::find(held.begin(), held.end(), folder_key(folder)) != held.end();
}

int open_folder_here(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The staged inputs directly in the open folder, removed (names only: a link
// is removed, never followed). How many went.
size_t remove_staged_in(int folder) {
  int listing_fd = ::dup(folder);
  if (listing_fd < 0) return 0;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing))
    if (is_staged_input_name(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  size_t removed = 0;
  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) continue;
    if (::unlinkat(folder, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

// Every job folder of `base` no running job holds: its staged inputs removed.
// Neither `base` nor a job folder is entered through a link.
size_t remove_stale_under(const fs::path& base) {
  OwnedFd base_fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (base_fd.fd < 0) return 0;
  int listing_fd = ::dup(base_fd.fd);
  if (listing_fd < 0) return 0;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return 0;
  }
  std::vector<std::string> jobs;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) jobs.emplace_back(name);
  }
  ::closedir(listing);
  size_t removed = 0;
  for (const std::string& job : jobs) {
    std::lock_guard lock(running().mutex);
    if (is_running(base / job)) continue;
    OwnedFd folder(open_folder_here(base_fd.fd, job.c_str()));
    if (folder.fd >= 0) removed += remove_staged_in(folder.fd);
  }
  return removed;
}

// The job folders noted by runs that ended without removing their note: the
// staged inputs in each removed, then the note.
size_t remove_stale_noted() {
  size_t removed = 0;
  for (const auto& entry : list_folder_entries(staging_notes_dir())) {
    auto noted = read_file_text(entry.path(), 64 * 1024);
    if (!noted.ok()) continue;
    const fs::path folder(*noted);
    std::lock_guard lock(running().mutex);
    if (is_running(folder)) continue;
    if (folder.is_absolute()) {
      OwnedFd held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (held.fd >= 0) removed += remove_staged_in(held.fd);
    }
    std::error_code ec;
    fs::remove(entry.path(), ec);
  }
  return removed;
}

}  // namespace

MediaJobStaging::MediaJobStaging(fs::path job_dir) : job_dir_(std::move(job_dir)) {
  {
    std::lock_guard lock(running().mutex);
    running().folders.push_back(folder_key(job_dir_));
  }
  folder_ = OwnedFd(::open(job_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A note that cannot be written costs only the clean-up after a kill.
  fs::path note = staging_notes_dir() / ("job-" + std::to_string(::getpid()) + "-" + timestamped_id("staging"));
  if (create_private_dirs(note.parent_path()).ok() && write_file_atomic(note, job_dir_.string(), 0600).ok())
    note_ = std::move(note);
}

MediaJobStaging::~MediaJobStaging() {
  remove_staged();
  std::lock_guard lock(running().mutex);
  auto& held = running().folders;
  if (auto it = std::find(held.begin(), held.end(), folder_key(job_dir_)); it != held.end()) held.erase(it);
  std::error_code ec;
  if (!note_.empty()) fs::remove(note_, ec);
}

void MediaJobStaging::keep(const std::string& name) { staged_.push_back(name); }

void MediaJobStaging::remove_staged() {
  // Through the folder as it was made: a name under it is removed, a link
  // put in the folder's place is not followed.
  if (folder_.fd >= 0)
    for (const std::string& name : staged_) ::unlinkat(folder_.fd, name.c_str(), 0);
  staged_.clear();
}

bool is_staged_input_name(std::string_view name) {
  constexpr std::string_view kLead = "input-";
  if (!name.starts_with(kLead)) return false;
  name.remove_prefix(kLead.size());
  size_t digits = 0;
  while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
  return digits > 0 && digits + 1 < name.size() && name[digits] == '-';
}

size_t remove_stale_media_staging(AppState& state) {
  size_t removed = remove_stale_noted();
  if (auto media = workspace_media_dir(state); media.ok()) removed += remove_stale_under(*media / "edits");
  if (auto root = workspace_root(state); root.ok())
    removed += remove_stale_under(*root / ".zarvo" / "media-transcripts");
  return removed;
}

}  // namespace zarvo
