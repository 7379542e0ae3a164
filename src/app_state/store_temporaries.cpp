// Start-up's removal of stale temporary files, in every folder the program
// writes through them.
#include "app_state/store_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "core/atomic_file.h"
#include "helpers/owned_fd.h"
#include "helpers/staging_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

using Root = TemporaryWriteFolder::Root;

// A writer of a new folder adds it here.
constexpr auto kFolders = std::to_array<TemporaryWriteFolder>({
    // Beside the store: the store, the sign-in file, the model configuration.
    {Root::DataFolder, "."},
    {Root::DataFolder, "sessions"},
    {Root::DataFolder, "session-artifacts"},
    {Root::DataFolder, "archived"},
    {Root::DataFolder, "session-bundles"},
    {Root::DataFolder, "session-transcripts"},
    {Root::DataFolder, "job-outcomes"},
    // The diagnostic reports, one folder per status, and their exports.
    {Root::DataFolder, "diagnostic-reports", true},
    // The workspace of the active space.
    {Root::Workspace, "."},
    {Root::Workspace, "manuscripts", true},
    {Root::Workspace, "torvane"},
    {Root::Workspace, "torvane/profile"},
    {Root::Workspace, "torvane/runs"},
    {Root::Workspace, "torvane/retro"},
    {Root::Workspace, "torvane/images"},
    {Root::Workspace, "memory"},
    // Pictures and videos: generated, imported, thumbnails. A finished
    // video's download "<name>.tmp" stays: the next start resumes it.
    {Root::Workspace, "media", true, true},
    {Root::Workspace, "cover"},
    {Root::Workspace, "assets"},
    // The brand workspace's drafts, imported images and capture documents.
    {Root::Workspace, "assets/commerce", true},
    {Root::Workspace, "skills", true},
    {Root::Workspace, "advisors", true},
    // The creator platform accounts: catalog, profiles, imported items.
    {Root::Workspace, "accounts", true},
    {Root::Workspace, ".zarvo/index"},
    // The pictures delivered to an image job's attempt, kept for its next
    // run, and the joined videos of a sequence job before they move into
    // the media folder.
    {Root::Workspace, ".zarvo/media-runtime/image-deliveries", true, false, true},
    // The knowledge notes: their text, meta and downloaded media.
    {Root::Workspace, "knowledge", true},
    {Root::Workspace, "wechat-official/drafts"},
});

// When this process began (well before any of its writes): a leftover of
// this pid older than it is an earlier run's.
const std::chrono::system_clock::time_point kProcessStart = std::chrono::system_clock::now();

// "<name>.tmp" or "<name>.tmp.<digits>": the names earlier builds wrote
// through, one per target, whatever the writer.
bool older_temporary_name(std::string_view name) {
  size_t tmp = name.rfind(".tmp");
  if (tmp == std::string_view::npos || tmp == 0) return false;
  std::string_view rest = name.substr(tmp + 4);
  if (rest.empty()) return true;
  return rest.size() > 1 && rest[0] == '.' && rest.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

// "<digits>-partial.png": an earlier build's picture for an image attempt
// before its rename.
bool older_partial_picture_name(std::string_view name) {
  constexpr std::string_view kSuffix = "-partial.png";
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return false;
  return name.substr(0, name.size() - kSuffix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

// The older fixed names and the download parts of `folder`'s writers.
bool older_or_download_name(std::string_view name, const TemporaryWriteFolder& folder) {
  return (!folder.keeps_fixed_names && older_temporary_name(name)) || download_part_name(name) ||
         (folder.older_partial_pictures && older_partial_picture_name(name));
}

bool stale(std::string_view name, const struct stat& info, const TemporaryWriteFolder& folder) {
  auto changed = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  if (auto writer = temporary_name_writer(name)) {
    // A pid of this process may be an earlier run's (pids are reused), so
    // only what is older than this start counts.
    if (*writer == ::getpid()) return changed < kProcessStart;
    return !process_may_run(*writer);
  }
  return older_or_download_name(name, folder) && changed < kProcessStart;
}

// What a folder's temporaries are named: a fresh temporary name, a
// download's part, and (unless the folder keeps them as resumable
// downloads) the older fixed names.
bool temporary_name(std::string_view name, const TemporaryWriteFolder& folder) {
  return temporary_name_writer(name) || older_or_download_name(name, folder);
}

// Removes the stale temporaries of `folder`; with `below`, of every folder
// under it too. Everything is reached beneath the folder held: a subfolder
// is opened with no link followed (a link in its place is passed by), a
// staged folder goes with the held folder's removal (links inside removed
// as links), a file with unlinkat on the folder's descriptor. The listing's
// own entry types tell files from folders, so only entries named as
// temporaries (and, with `below`, folders) are examined: a folder of
// thousands of session files costs its listing, not a look at each file.
size_t remove_stale_in(const HeldFolder& folder, const TemporaryWriteFolder& listed, bool below) {
  // A listing of its own, from the folder's beginning.
  const int listed_fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed_fd < 0) return 0;
  DIR* listing = ::fdopendir(listed_fd);
  if (!listing) {
    ::close(listed_fd);
    return 0;
  }
  size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const bool maybe_folder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
    const bool maybe_file = entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN;
    // A folder filled under a temporary name and renamed into place whole
    // (a member skill's package) is a temporary too.
    const bool staged_folder = maybe_folder && temporary_name_writer(name).has_value();
    const bool wanted = (below && maybe_folder) || staged_folder || (maybe_file && temporary_name(name, listed));
    if (!wanted) continue;
    struct stat info {};
    if (::fstatat(folder.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid()) continue;
    if (S_ISDIR(info.st_mode)) {
      if (temporary_name_writer(name) && stale(name, info, listed)) {
        if (folder.remove(entry->d_name).ok()) ++removed;
      } else if (below) {
        if (auto inner = folder.folder(entry->d_name); inner.ok()) removed += remove_stale_in(*inner, listed, true);
      }
      continue;
    }
    if (!S_ISREG(info.st_mode) || !stale(name, info, listed)) continue;
    if (::unlinkat(folder.fd(), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

// The path without "." or a trailing separator.
fs::path normal(const fs::path& path) {
  fs::path out = path.lexically_normal();
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

bool within(const fs::path& folder, const fs::path& base) {
  auto f = folder.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++f)
    if (f == folder.end() || *f != *b) return false;
  return true;
}

}  // namespace

std::span<const TemporaryWriteFolder> temporary_write_folders() { return kFolders; }

bool temporaries_cleared_at_start(const fs::path& folder, const fs::path& data_folder, const fs::path& workspace_root) {
  const fs::path wanted = normal(folder);
  for (const TemporaryWriteFolder& listed : kFolders) {
    const fs::path base = normal((listed.root == Root::DataFolder ? data_folder : workspace_root) / listed.path);
    if (wanted == base || (listed.with_subfolders && within(wanted, base))) return true;
  }
  return false;
}

size_t remove_stale_store_temporaries(const fs::path& store_path) {
  const fs::path data = store_path.has_parent_path() ? store_path.parent_path() : fs::path(".");
  size_t removed = 0;
  for (const TemporaryWriteFolder& listed : kFolders) {
    if (listed.root != Root::DataFolder) continue;
    // The data folder's own folders, by their names: no confined run sees them.
    OwnedFd opened(::open(normal(data / listed.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.fd < 0) continue;
    removed += remove_stale_in(HeldFolder::adopt(std::move(opened), normal(data / listed.path)), listed,
                               listed.with_subfolders);
  }
  return removed;
}

size_t remove_stale_workspace_temporaries(const HeldFolder& workspace_root, bool knowledge_walked) {
  size_t removed = 0;
  for (const TemporaryWriteFolder& listed : kFolders) {
    if (listed.root != Root::Workspace) continue;
    if (knowledge_walked && &listed == &knowledge_temporary_folder()) continue;
    // Beneath the held root, no link on the way: a link the agent's commands
    // left in place of a listed folder is passed by, never swept.
    const fs::path inner = normal(listed.path);
    Result<HeldFolder> folder = inner == "." ? Result<HeldFolder>(workspace_root) : workspace_root.folder(inner);
    if (folder.ok()) removed += remove_stale_in(*folder, listed, listed.with_subfolders);
  }
  return removed;
}

const TemporaryWriteFolder& knowledge_temporary_folder() {
  static const TemporaryWriteFolder& knowledge = *std::find_if(kFolders.begin(), kFolders.end(), [](const auto& f) {
    return f.root == Root::Workspace && f.path == "knowledge";
  });
  return knowledge;
}

size_t remove_stale_knowledge_temporaries(const HeldFolder& workspace_root) {
  const TemporaryWriteFolder& listed = knowledge_temporary_folder();
  Result<HeldFolder> folder = workspace_root.folder(normal(listed.path));
  return folder.ok() ? remove_stale_in(*folder, listed, listed.with_subfolders) : 0;
}

TemporaryEntryVerdict judge_temporary_entry(const TemporaryWriteFolder& listed, std::string_view name,
                                            const struct stat& info) {
  // The names first: most entries are no temporaries, and cost no more look.
  const bool folder = S_ISDIR(info.st_mode);
  if (folder ? !temporary_name_writer(name) : !(S_ISREG(info.st_mode) && temporary_name(name, listed)))
    return TemporaryEntryVerdict::Keep;
  if (info.st_uid != ::geteuid() || !stale(name, info, listed)) return TemporaryEntryVerdict::Keep;
  return folder ? TemporaryEntryVerdict::RemoveFolder : TemporaryEntryVerdict::RemoveFile;
}

}  // namespace zarvo
