// Judging where a program the app starts may come from.
#include "helpers/program_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "core/installed_hook.h"
#include "core/paths.h"
#include "helpers/path_containment.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemProgramFolders[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin"};

std::optional<std::string> real_path_of(const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real.string();
}

bool writable_by_others(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A folder or file of the system: owned by root, writable by no group or
// others.
bool system_owned(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid == 0 && !writable_by_others(info);
}

// The file as it was found: a different one at its path, or the same one
// rewritten, is another program.
struct ProgramIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const ProgramIdentity&) const = default;
};

std::optional<ProgramIdentity> identity_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return ProgramIdentity{info.st_dev, info.st_ino, info.st_size,
                         static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                         static_cast<int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

std::mutex& found_programs_lock() {
  static auto* lock = new std::mutex();
  return *lock;
}

// Each program as first found, by the folders it was looked for in (a
// PATH value; the path itself for one named by path) and its name.
using FoundKey = std::pair<std::string, std::string>;
struct FoundProgram {
  std::string path;
  ProgramIdentity identity;
};
std::map<FoundKey, FoundProgram>& found_programs() {
  static auto* found = new std::map<FoundKey, FoundProgram>();
  return *found;
}

// The program found before, as it was: a change since is refused, and it
// is not looked for again.
Result<std::string> as_found(const FoundProgram& found, std::string_view label) {
  const std::optional<ProgramIdentity> now = identity_of(found.path);
  if (now && *now == found.identity && ::access(found.path.c_str(), X_OK) == 0) return found.path;
  return Error{std::string(label) + "在应用找到它之后被改变了，不再运行：" + found.path + "。确认它可信后重启应用",
               ErrorKind::Refused};
}

// The program at `path` as first seen; a change since is refused.
Result<std::string> unchanged_program(const std::string& path) {
  std::lock_guard guard(found_programs_lock());
  const FoundKey key{path, path};
  if (auto it = found_programs().find(key); it != found_programs().end()) return as_found(it->second, "沙箱程序");
  const std::optional<ProgramIdentity> now = identity_of(path);
  if (!now || ::access(path.c_str(), X_OK) != 0) return Error{"沙箱程序无法运行：" + path, ErrorKind::NotFound};
  found_programs().emplace(key, FoundProgram{path, *now});
  return path;
}

// The system's bwrap: its real path in a system folder, the file and every
// folder from it up to "/" the system's own.
std::optional<std::string> system_bwrap() {
  for (const char* folder : kSystemProgramFolders) {
    auto real = real_path_of(fs::path(folder) / "bwrap");
    auto in_system = [&] {
      for (const char* top : {"/usr", "/bin", "/sbin"})
        if (real_path_lies_within(*real, top)) return true;
      return false;
    };
    if (!real || !in_system()) continue;
    bool owned = true;
    for (fs::path at = *real; owned && at.has_relative_path(); at = at.parent_path()) owned = system_owned(at);
    if (owned && system_owned("/") && identity_of(*real)) return real;
  }
  return std::nullopt;
}

InstalledHook<RunWrittenFolders>& run_written_folders_hook() {
  static auto* hook = new InstalledHook<RunWrittenFolders>();
  return *hook;
}

}  // namespace

void install_run_written_folders(RunWrittenFolders folders) { run_written_folders_hook().install(std::move(folders)); }

bool program_folder_judged(std::string_view folder) {
  if (folder.empty() || folder.front() != '/') return false;
  const auto real = real_path_of(fs::path(std::string(folder)));
  if (!real) return false;
  std::vector<fs::path> written{home_dir(), app_data_dir()};
  if (const RunWrittenFolders more = run_written_folders_hook().current()) {
    const std::vector<fs::path> listed = more();
    written.insert(written.end(), listed.begin(), listed.end());
  }
  for (const fs::path& kept : written) {
    // A root of "/" would leave no program anywhere; the choice of such a
    // workspace is refused where it is made.
    if (kept.empty() || kept == kept.root_path()) continue;
    const std::string place = real_path_of(kept).value_or(kept.lexically_normal().string());
    if (real_path_lies_within(*real, place)) return false;
  }
  struct stat info {};
  if (::stat(real->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return (info.st_uid == 0 || info.st_uid == ::geteuid()) && !writable_by_others(info);
}

std::vector<std::string> judged_program_folders(std::string_view path_env) {
  std::string_view rest = path_env.empty() ? std::string_view("/usr/bin:/bin") : path_env;
  std::vector<std::string> folders;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (program_folder_judged(folder)) folders.emplace_back(folder);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

Result<std::string> named_program_path(std::string_view path_env, std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos)
    return Error{"程序名无效：" + std::string(name), ErrorKind::InvalidInput};
  std::lock_guard guard(found_programs_lock());
  const FoundKey key{std::string(path_env), std::string(name)};
  if (auto it = found_programs().find(key); it != found_programs().end())
    return as_found(it->second, "程序 " + std::string(name) + " ");
  for (const std::string& folder : judged_program_folders(path_env)) {
    std::string path = folder + "/" + std::string(name);
    const std::optional<ProgramIdentity> identity = identity_of(path);
    if (!identity || ::access(path.c_str(), X_OK) != 0) continue;
    found_programs().emplace(key, FoundProgram{path, *identity});
    return path;
  }
  return Error{std::string(name) + " is not available", ErrorKind::NotFound};
}

Result<std::string> sandbox_program_path() {
  if (const char* chosen = std::getenv(kSandboxProgramVariable); chosen && *chosen) {
    if (chosen[0] != '/')
      return Error{std::string(kSandboxProgramVariable) + " 须是沙箱程序的绝对路径：" + chosen,
                   ErrorKind::InvalidInput};
    return unchanged_program(chosen);
  }
  // Found once: the folders are the system's, which no run writes.
  static const std::optional<std::string> found = system_bwrap();
  if (!found) return Error{"bwrap not found", ErrorKind::NotFound};
  return unchanged_program(*found);
}

}  // namespace zarvo
