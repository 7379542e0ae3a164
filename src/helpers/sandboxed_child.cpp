// Building bwrap's command line. The mounts go in order: the private /tmp,
// /proc and /dev first, so that a listed folder under /tmp is bound over
// the fresh /tmp rather than hidden by it; then the system folders (a link
// such as /bin -> usr/bin stays a link); then the read-only folders, then
// the writable ones, so a writable folder inside a read-only one stays
// writable (a folder its person trusted a link of the workspace to is bound
// among them at its own path, so the link leads there in the view); then the sealed folders (read-only, what they hold writable
// again); then the kept folders, read-only over them, with the files of
// theirs that only the app may hold shown as empty. Every listed folder
// is opened once (beneath the held root that holds it, no link on the way)
// and bound from that descriptor at the path it was opened at, never by
// its name again: a folder the agent's commands exchange for a link after
// it was judged leads nowhere else. Only the system folders, which no
// confined run writes, are bound by name. A link such as /bin stays the
// link the command line made (bwrap cannot mount onto it), and a read-only
// folder a system folder's bind already holds is left out. The copies shown
// in another place follow, then the view's own links, where nothing bound
// shows their place; the run starts in its folder as bound.
#include "helpers/sandboxed_child.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "helpers/child_process.h"
#include "helpers/folder_beneath.h"
#include "helpers/path_containment.h"
#include "helpers/program_places.h"
#include "helpers/sandbox_view_folders.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemFolders[] = {"/usr",   "/bin",    "/sbin", "/lib", "/lib32",
                                          "/lib64", "/libx32", "/etc",  "/opt"};

// The real path (links resolved) of an absolute path that exists; none for
// a blank, relative or missing one, so no such path reaches the command line.
std::optional<std::string> real_bound_path(const std::string& path) {
  if (trim_view(path).empty() || !fs::path(path).is_absolute()) return std::nullopt;
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real.string();
}

bool within_any(const std::string& path, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::string& folder) { return real_path_lies_within(path, folder); });
}

void add_once(std::vector<std::string>& list, const std::string& path) {
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

bool strictly_inside(const std::string& inner, const std::string& outer) {
  return inner != outer && real_path_lies_within(inner, outer);
}

}  // namespace

std::span<const char* const> sandbox_system_folders() { return kSystemFolders; }

// Never from PATH, whose folders a run may write (`program_places.h`).
Result<std::string> bwrap_program() { return sandbox_program_path(); }

namespace {

// bwrap's words as they are built, with the folders they bind: the i-th
// folder at descriptor `first_fd + i` in bwrap, which closes each once
// bound, so a folder bound twice is handed twice.
struct Line {
  std::vector<std::string> words;
  std::vector<OwnedFd> folders;
  int first_fd = 3;
};

// The opened folders of the view by the path each is bound at.
using Opened = std::map<std::string, ViewFolder>;

// The given path opened once (kept by the path it is bound at), or none
// where it cannot be: a blank, relative or missing one, or one with a link
// on the way beneath a held root.
std::optional<std::string> opened_path(Opened& opened, const std::vector<HeldFolder>& roots, const std::string& given) {
  fs::path normal = fs::path(given).lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  if (normal.is_absolute() && opened.count(normal.string())) return normal.string();
  auto folder = open_view_folder(roots, given);
  if (!folder.ok()) return std::nullopt;
  std::string path = folder->path;
  opened.try_emplace(path, std::move(*folder));
  return path;
}

// The folder bound at `path`: "--bind-fd" or "--ro-bind-fd" with a
// descriptor of its own; a folder not opened is not bound.
void bind_opened(Line& line, const Opened& opened, const std::string& path, bool writable) {
  auto it = opened.find(path);
  if (it == opened.end()) return;
  OwnedFd copy(::fcntl(it->second.fd.fd, F_DUPFD_CLOEXEC, 0));
  if (copy.fd < 0) return;
  const int number = line.first_fd + static_cast<int>(line.folders.size());
  line.folders.push_back(std::move(copy));
  line.words.insert(line.words.end(), {writable ? "--bind-fd" : "--ro-bind-fd", std::to_string(number), path});
}

// `path` opened beneath the opened folder `holder` that holds it.
std::optional<std::string> opened_beneath(Opened& opened, const std::string& holder, const std::string& path) {
  if (opened.count(path)) return path;
  auto it = opened.find(holder);
  if (it == opened.end()) return std::nullopt;
  auto folder = open_view_folder_beneath(it->second, fs::path(path).lexically_relative(holder));
  if (!folder.ok() || folder->path != path) return std::nullopt;
  opened.try_emplace(path, std::move(*folder));
  return path;
}

// A link its person trusted at an app folder of a held root leads in the
// view where it leads for the app: its folder, opened through the record
// (the link and its target still the ones trusted), is bound at the
// target's path, as writable as the bound folder that shows the link. One
// no longer as recorded is bound nothing, so the link leads nowhere.
void add_trusted_link_targets(Opened& opened, const SandboxView& view, std::vector<std::string>& reads,
                              std::vector<std::string>& writes, const std::vector<std::string>& system_links) {
  if (!view.trusted_links) return;
  for (const TrustedFolderLink& link : view.trusted_links->links) {
    auto root = std::find_if(view.held_roots.begin(), view.held_roots.end(),
                             [&](const HeldFolder& held) { return held.held() && held.path().string() == link.root; });
    if (root == view.held_roots.end()) continue;
    const std::string shown = root->shown(link.name).string();
    const bool writable = within_any(shown, writes);
    if (!writable && !within_any(shown, reads)) continue;
    const std::string target = fs::path(link.target).lexically_normal().string();
    if (!fs::path(target).is_absolute() || within_any(target, system_links)) continue;
    Result<OwnedFd> folder =
        open_trusted_folder_link(root->fd(), root->path(), link.name, link, view.trusted_links->kept_from);
    if (!folder.ok()) continue;
    opened.insert_or_assign(target, ViewFolder{target, std::move(*folder)});
    add_once(writable ? writes : reads, target);
  }
}

}  // namespace

Result<SandboxedCommand> sandboxed_command(const std::string& bwrap, const SandboxView& view,
                                           const std::vector<std::string>& argv, ChildSpawnOptions& options) {
  Line line;
  line.first_fd = first_passed_fd(options) + static_cast<int>(options.passed_fds.size());
  std::vector<std::string>& out = line.words;
  out = {bwrap, "--unshare-all"};
  // The machine's network, and none of its local sockets: a view given the
  // network shares the abstract names of the session's own (a bus, an X
  // display), which only the child's filter keeps out.
  if (view.allow_network) {
    out.push_back("--share-net");
    options.network_only = true;
  }
  for (const char* arg : {"--die-with-parent", "--new-session", "--tmpfs", "/tmp", "--proc", "/proc", "--dev", "/dev"})
    out.push_back(arg);
  Opened opened;
  std::vector<std::string> system_binds, links;
  for (const char* folder : kSystemFolders) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(link)) continue;
    if (fs::is_symlink(link)) {
      const fs::path target = fs::read_symlink(folder, ec);
      if (ec) continue;
      out.insert(out.end(), {"--symlink", target.string(), folder});
      links.push_back(folder);
    } else {
      // The system's own folders, which no confined run writes, by name.
      out.insert(out.end(), {"--ro-bind", folder, folder});
      system_binds.push_back(folder);
    }
  }
  // A system link whose target no system folder holds (/opt -> /var/opt)
  // gets its target bound, so the link leads somewhere.
  for (const auto& link : links) {
    auto real = opened_path(opened, {}, link);
    if (real && !within_any(*real, system_binds) && !within_any(*real, links)) {
      bind_opened(line, opened, *real, false);
      system_binds.push_back(*real);
    }
  }
  const std::vector<HeldFolder>& roots = view.held_roots;
  std::vector<std::string> reads, writes;
  for (const auto& path : view.read_paths)
    if (auto real = opened_path(opened, roots, path);
        real && !within_any(*real, system_binds) && !within_any(*real, links))
      add_once(reads, *real);
  for (const auto& path : view.write_paths)
    if (auto real = opened_path(opened, roots, path); real && !within_any(*real, links)) add_once(writes, *real);
  add_trusted_link_targets(opened, view, reads, writes, links);
  for (const auto& path : reads) bind_opened(line, opened, path, false);
  for (const auto& path : writes) bind_opened(line, opened, path, true);
  // A sealed folder: read-only, with the folders it holds now writable.
  std::vector<std::string> sealed;
  for (const auto& given : view.sealed_paths)
    if (auto real = opened_path(opened, roots, given); real && !within_any(*real, links) && within_any(*real, writes))
      add_once(sealed, *real);
  for (const auto& path : sealed) {
    bind_opened(line, opened, path, false);
    auto entries = folder_entries(opened.at(path).fd.fd);
    std::vector<std::string> held;
    for (const FolderEntry& entry : entries.ok() ? *entries : std::vector<FolderEntry>{})
      if (S_ISDIR(entry.info.st_mode))
        if (auto inner = opened_beneath(opened, path, (fs::path(path) / entry.name).string())) held.push_back(*inner);
    std::sort(held.begin(), held.end());
    for (const auto& folder : held) bind_opened(line, opened, folder, true);
  }
  // A kept folder is bound read-only where a writable folder holds it or
  // lies inside it; elsewhere the view never shows it writable.
  auto writable_near = [&](const std::string& kept, const std::string& under) {
    return std::any_of(writes.begin(), writes.end(), [&](const std::string& write) {
      return (under.empty() || strictly_inside(write, under)) &&
             (real_path_lies_within(kept, write) || real_path_lies_within(write, kept));
    });
  };
  std::vector<std::string> kept;
  for (const auto& given : view.read_only_paths)
    if (auto real = opened_path(opened, roots, given); real && !within_any(*real, links) && writable_near(*real, ""))
      add_once(kept, *real);
  // Each folder between a writable folder and a kept one it holds is bound
  // again, shallowest first: a mount point cannot be renamed or removed, so
  // the run cannot move a kept folder's parents aside and put a folder of
  // its own where the app looks.
  // (A sealed folder is a read-only mount point already.)
  std::vector<std::string> pinned;
  for (const auto& path : kept)
    for (fs::path at = fs::path(path).parent_path(); at.has_relative_path(); at = at.parent_path()) {
      if (std::find(sealed.begin(), sealed.end(), at.string()) != sealed.end()) continue;
      auto holder = std::find_if(writes.begin(), writes.end(),
                                 [&](const std::string& write) { return strictly_inside(at.string(), write); });
      if (holder != writes.end())
        if (auto inner = opened_beneath(opened, *holder, at.string())) add_once(pinned, *inner);
    }
  std::sort(pinned.begin(), pinned.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const auto& path : pinned) bind_opened(line, opened, path, true);
  for (const auto& path : kept) bind_opened(line, opened, path, false);
  std::vector<std::string> job_folders;
  for (const auto& given : view.writable_in_kept)
    if (auto real = opened_path(opened, roots, given); real && within_any(*real, writes) && within_any(*real, kept))
      add_once(job_folders, *real);
  for (const auto& path : job_folders) bind_opened(line, opened, path, true);
  std::vector<std::string> masks;
  // Each opened as the view's folders are (beneath its held root, no link
  // on the way or at its name), and masked only as the regular file found.
  for (const auto& given : view.masked_files) {
    auto file = open_view_folder(roots, given);
    struct stat info {};
    if (!file.ok() || ::fstat(file->fd.fd, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (within_any(file->path, kept)) add_once(masks, file->path);
  }
  // The empty device over a lock file: nothing of the host's is shown there.
  for (const auto& path : masks) out.insert(out.end(), {"--dev-bind", "/dev/null", path});
  // A hidden folder a bound folder shows is opened once beneath it, no link
  // on the way, and its place kept: each folder from the one bound down to
  // it is bound again from its descriptor (a mount point the run cannot
  // move, and a path that still leads where it was judged: bwrap mounts
  // nothing onto a link put there since), then the empty tmpfs goes over
  // it, and the view's folders inside the first of them are bound again.
  // One that cannot be opened so fails the run: its data may lie elsewhere
  // in the bound folder now (a parent moved, or swapped for a link).
  for (const auto& given : view.hidden_paths) {
    if (!fs::path(given).is_absolute()) continue;
    std::vector<std::string> places{fs::path(given).lexically_normal().string()};
    if (auto real = real_bound_path(given); real && *real != places.front()) places.push_back(*real);
    for (const std::string& place : places) {
      if (within_any(place, links)) continue;
      std::string holder;
      for (const auto& bound : reads)
        if (real_path_lies_within(place, bound) && bound.size() > holder.size()) holder = bound;
      for (const auto& bound : writes)
        if (real_path_lies_within(place, bound) && bound.size() >= holder.size()) holder = bound;
      if (holder.empty()) continue;
      const bool writable = std::find(writes.begin(), writes.end(), holder) != writes.end();
      std::vector<std::string> chain;
      for (fs::path at = place; at.string() != holder && at.has_relative_path(); at = at.parent_path())
        chain.push_back(at.string());
      std::reverse(chain.begin(), chain.end());
      for (const auto& folder : chain)
        if (!opened_beneath(opened, holder, folder))
          return Error{
              "应用数据文件夹无法按原处打开（它或它上面的文件夹可能已被移走或换成了链接），本次运行没有启动：" + folder,
              ErrorKind::Refused};
      if (chain.empty()) {
        // The bound folder is the hidden one itself.
        out.insert(out.end(), {"--tmpfs", place});
      } else {
        for (size_t i = 0; i + 1 < chain.size(); ++i) bind_opened(line, opened, chain[i], writable);
        bind_opened(line, opened, chain.back(), false);
        out.insert(out.end(), {"--tmpfs", place});
      }
      const std::string top = chain.empty() ? place : chain.front();
      for (const auto& path : reads)
        if (strictly_inside(path, top)) bind_opened(line, opened, path, false);
      for (const auto& path : writes)
        if (strictly_inside(path, top)) bind_opened(line, opened, path, true);
      for (const auto& path : kept)
        if (strictly_inside(path, top) && writable_near(path, top)) bind_opened(line, opened, path, false);
      for (const auto& path : job_folders)
        if (strictly_inside(path, top)) bind_opened(line, opened, path, true);
      for (const auto& path : masks)
        if (strictly_inside(path, top) && std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
              return strictly_inside(k, top) && writable_near(k, top) && real_path_lies_within(path, k);
            }))
          out.insert(out.end(), {"--dev-bind", "/dev/null", path});
    }
  }
  std::vector<std::string> copy_places;
  for (const auto& [copy, place] : view.read_only_copies) {
    const fs::path at = fs::path(place).lexically_normal();
    if (!at.is_absolute() || at == at.root_path()) continue;
    auto folder = open_view_folder({}, copy);
    if (!folder.ok()) continue;
    const std::string key = at.string();
    opened.insert_or_assign(key, ViewFolder{key, std::move(folder->fd)});
    bind_opened(line, opened, key, false);
    copy_places.push_back(key);
  }
  for (const auto& [given, target] : view.links) {
    const fs::path at = fs::path(given).lexically_normal();
    if (!at.is_absolute() || at == at.root_path() || !fs::path(target).is_absolute()) continue;
    const std::string place = at.parent_path().string();
    if (within_any(place, system_binds) || within_any(place, links) || within_any(place, reads) ||
        within_any(place, writes) || within_any(place, view.hidden_paths) || within_any(place, copy_places))
      continue;
    out.insert(out.end(), {"--symlink", target, at.string()});
  }
  // The run starts where its folder was bound: the path it was opened at,
  // which in the view is the descriptor's folder.
  std::string bound_cwd = "/tmp";
  if (fs::path(view.cwd).is_absolute()) {
    auto folder = opened_path(opened, roots, view.cwd);
    if (!folder) {
      auto why = open_view_folder(roots, view.cwd);
      return Error{"工作目录无法打开: " + (why.ok() ? view.cwd : why.error()), ErrorKind::Refused};
    }
    bound_cwd = *folder;
  }
  out.insert(out.end(), {"--chdir", bound_cwd, "--"});
  out.insert(out.end(), argv.begin(), argv.end());
  if (line.folders.size() + options.passed_fds.size() > static_cast<size_t>(kMostPassedFds))
    return Error{"运行的视图中文件夹过多", ErrorKind::InvalidInput};
  for (const OwnedFd& folder : line.folders) options.passed_fds.push_back(folder.fd);
  return SandboxedCommand{std::move(line.words), std::move(line.folders)};
}

Status check_sandbox_available() {
  // Known good for the bwrap that ran: the one found is refused once its
  // file changed (`sandbox_program_path`), so only another path the person
  // set is tried again.
  static std::mutex known_lock;
  static std::optional<std::string> known_good;
  ZARVO_TRY_ASSIGN(std::string bwrap, bwrap_program());
  {
    std::lock_guard lock(known_lock);
    if (known_good == bwrap) return ok_status();
  }
  ChildProcessRequest request;
  ZARVO_TRY_ASSIGN(SandboxedCommand command,
                   sandboxed_command(bwrap, SandboxView{}, {"/bin/true"}, request.spawn_options));
  request.argv = std::move(command.argv);
  request.time_limit = std::chrono::seconds(10);
  request.stdout_limit = 64 * 1024;
  request.stderr_limit = 64 * 1024;
  auto ran = run_child_process(request);
  if (!ran.ok()) return Error{ran.error()};
  if (ran->success()) {
    std::lock_guard lock(known_lock);
    known_good = bwrap;
    return ok_status();
  }
  std::string reason = output_excerpt(trim_view(ran->stderr_bytes));
  if (reason.empty()) reason = "bwrap ended with " + child_exit_status_text(*ran);
  return Error{reason};
}

std::optional<std::string> sandbox_failure_text(const ChildProcessOutput& output) {
  if (!output.exited || output.exit_code != 1 || output.stderr_bytes.rfind("bwrap: ", 0) != 0) return std::nullopt;
  return output_excerpt(trim_view(output.stderr_bytes));
}

std::string sandbox_unavailable_text(const std::string& reason) {
  return "cli sandbox not available: " + reason + "; set cli_runtime_execution_mode to unrestricted to run without it";
}

}  // namespace zarvo
