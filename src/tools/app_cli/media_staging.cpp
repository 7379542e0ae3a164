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
// A job folder is never entered through a link.
size_t remove_stale_under(const HeldFolder& base) {
  auto listed = base.entries();
  if (!listed.ok()) return 0;
  size_t removed = 0;
  for (const FolderEntry& job : *listed) {
    if (!S_ISDIR(job.info.st_mode)) continue;
    std::lock_guard lock(running().mutex);
    if (is_running(base.shown(job.name))) continue;
    if (auto folder = base.folder(job.name); folder.ok()) removed += remove_staged_in(folder->fd());
  }
  return removed;
}

// The job folders noted by runs that ended without removing their note: the
// staged inputs in each removed, then the note. A noted folder is opened from
// "/" as it really lies, no link followed on the way.
size_t remove_stale_noted() {
  size_t removed = 0;
  for (const auto& entry : list_folder_entries(staging_notes_dir())) {
    auto noted = read_file_text(entry.path(), 64 * 1024);
    if (!noted.ok()) continue;
    const fs::path folder(*noted);
    std::lock_guard lock(running().mutex);
    if (is_running(folder)) continue;
    if (folder.is_absolute())
      if (auto held = HeldFolder::open_real(folder); held.ok()) removed += remove_staged_in(held->fd());
    std::error_code ec;
    fs::remove(entry.path(), ec);
  }
  return removed;
}

// Whether `inner` lies in the folder `top` by its names alone (then the
// part below it), else none.
std::optional<fs::path> lexically_beneath(const fs::path& path, const fs::path& top) {
  const fs::path inner = path.lexically_normal().lexically_relative(top.lexically_normal());
  if (inner.empty() || *inner.begin() == "..") return std::nullopt;
  if (inner == ".") return fs::path();
  return inner;
}

// A folder outside the workspace, as it really lies (`real`, its links
// resolved): the part that is there opened from "/" with no link followed,
// the rest made beneath it.
Result<HeldFolder> held_real_folder(const fs::path& real) {
  fs::path existing = real;
  std::vector<fs::path> missing;
  std::error_code ec;
  while (existing.has_relative_path() && !fs::exists(fs::symlink_status(existing, ec))) {
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  ZARVO_TRY_ASSIGN(HeldFolder held, HeldFolder::open_real(existing));
  if (missing.empty()) return held;
  fs::path rest;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) rest /= *it;
  return held.folder(rest, true);
}

Error outside_reach(const fs::path& path) {
  return Error{std::string(kReferenceOutsideWorkspace) + path.string(), ErrorKind::Refused};
}

}  // namespace

Result<HeldFolder> media_job_base(AppState& state, const ReferenceFileGate& gate,
                                  const std::optional<std::string>& directory, const fs::path& default_inner) {
  if (!directory) return held_workspace_folder(state, default_inner);
  const fs::path named(*directory);
  for (const fs::path& part : named)
    if (part == "..")
      return Error{"输出文件夹不能含有“..”，请写出它在工作区中的路径：" + *directory, ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(fs::path root_path, workspace_root(state));
  const fs::path base = named.is_relative() ? root_path / named : named;
  // Beneath the workspace it is reached through the held root, no link on
  // the way (a link there is refused with its reason); elsewhere it is
  // written into only when the caller may reach it, as it really lies,
  // judged there again.
  std::optional<fs::path> inner = lexically_beneath(base, root_path);
  fs::path real;
  if (!inner) {
    if (!gate(base).ok()) return outside_reach(base);
    std::error_code ec;
    real = fs::weakly_canonical(base, ec);
    if (ec) return Error{io_error_text(ec) + ": " + base.string()};
    if (!gate(real).ok()) return outside_reach(base);
    inner = lexically_beneath(real, root_path);
  }
  if (inner) {
    ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
    return root.folder(*inner, true);
  }
  return held_real_folder(real);
}

Result<HeldFolder> make_media_job_folder(const HeldFolder& base, const std::string& job_id) {
  const fs::path name(job_id);
  if (job_id.empty() || name.filename() != name || job_id == "." || job_id == "..")
    return Error{"任务编号必须是单个名称：" + job_id, ErrorKind::InvalidInput};
  ZARVO_TRY_STATUS(base.make_folder(name));
  return base.folder(name);
}

MediaJobStaging::MediaJobStaging(HeldFolder job_folder) : folder_(std::move(job_folder)), job_dir_(folder_.path()) {
  {
    std::lock_guard lock(running().mutex);
    running().folders.push_back(folder_key(job_dir_));
  }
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
  if (folder_.held())
    for (const std::string& name : staged_) ::unlinkat(folder_.fd(), name.c_str(), 0);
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
  // Looked in, never made: a folder that is not there holds nothing.
  if (auto root = held_workspace_root(state); root.ok())
    for (const char* inner : {"media/edits", ".zarvo/media-transcripts"})
      if (auto base = root->folder(inner); base.ok()) removed += remove_stale_under(*base);
  return removed;
}

}  // namespace zarvo
