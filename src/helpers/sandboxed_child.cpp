// Building bwrap's command line. The mounts go in order: the private /tmp,
// /proc and /dev first, so that a listed folder under /tmp is bound over
// the fresh /tmp rather than hidden by it; then the system folders (a link
// such as /bin -> usr/bin stays a link); then the read-only folders, then
// the writable ones, so a writable folder inside a read-only one stays
// writable.
#include "helpers/sandboxed_child.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "helpers/child_process.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemFolders[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/opt"};

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Whether `inner` lies strictly inside `outer`, component by component.
bool strictly_inside(const std::string& inner, const std::string& outer) {
  const fs::path in = fs::path(inner).lexically_normal(), out = fs::path(outer).lexically_normal();
  auto i = in.begin();
  for (auto o = out.begin(); o != out.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == in.end() || *i != *o) return false;
  }
  return i != in.end() && !i->empty();
}

}  // namespace

Result<std::string> bwrap_program() {
  static const std::string found = [] {
    const char* path = std::getenv("PATH");
    std::string_view folders = path && *path ? path : "/usr/bin:/bin";
    std::vector<std::string> candidates;
    while (true) {
      const size_t colon = folders.find(':');
      if (colon != 0) candidates.push_back(std::string(folders.substr(0, colon)) + "/bwrap");
      if (colon == std::string_view::npos) break;
      folders.remove_prefix(colon + 1);
    }
    candidates.push_back("/usr/bin/bwrap");
    for (const auto& candidate : candidates)
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    return std::string();
  }();
  if (found.empty()) return make_error("bwrap not found");
  return found;
}

std::vector<std::string> sandboxed_argv(const std::string& bwrap, const SandboxView& view,
                                        const std::vector<std::string>& argv) {
  std::vector<std::string> out{bwrap, "--unshare-all"};
  if (view.allow_network) out.push_back("--share-net");
  for (const char* arg : {"--die-with-parent", "--new-session", "--tmpfs", "/tmp", "--proc", "/proc", "--dev", "/dev"})
    out.push_back(arg);
  for (const char* folder : kSystemFolders) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(link)) continue;
    if (fs::is_symlink(link)) {
      const fs::path target = fs::read_symlink(folder, ec);
      if (!ec) out.insert(out.end(), {"--symlink", target.string(), folder});
    } else {
      out.insert(out.end(), {"--ro-bind", folder, folder});
    }
  }
  for (const auto& path : view.read_paths)
    if (!trim_view(path).empty() && exists(path)) out.insert(out.end(), {"--ro-bind", path, path});
  for (const auto& path : view.write_paths)
    if (!trim_view(path).empty() && exists(path)) out.insert(out.end(), {"--bind", path, path});
  for (const auto& hidden : view.hidden_paths) {
    auto holds = [&](const std::string& path) {
      return !trim_view(path).empty() && exists(path) && (strictly_inside(hidden, path) || path == hidden);
    };
    const bool listed = std::any_of(view.read_paths.begin(), view.read_paths.end(), holds) ||
                        std::any_of(view.write_paths.begin(), view.write_paths.end(), holds);
    if (!listed || !exists(hidden)) continue;
    out.insert(out.end(), {"--tmpfs", hidden});
    for (const auto& path : view.read_paths)
      if (strictly_inside(path, hidden) && exists(path)) out.insert(out.end(), {"--ro-bind", path, path});
    for (const auto& path : view.write_paths)
      if (strictly_inside(path, hidden) && exists(path)) out.insert(out.end(), {"--bind", path, path});
  }
  out.insert(out.end(), {"--chdir", view.cwd.empty() ? std::string("/tmp") : view.cwd, "--"});
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

Status check_sandbox_available() {
  static std::atomic<bool> known_good{false};
  if (known_good.load()) return ok_status();
  ZARVO_TRY_ASSIGN(std::string bwrap, bwrap_program());
  ChildProcessRequest request;
  request.argv = sandboxed_argv(bwrap, SandboxView{}, {"/bin/true"});
  request.time_limit = std::chrono::seconds(10);
  request.stdout_limit = 64 * 1024;
  request.stderr_limit = 64 * 1024;
  auto ran = run_child_process(request);
  if (!ran.ok()) return Error{ran.error()};
  if (ran->success()) {
    known_good.store(true);
    return ok_status();
  }
  std::string reason = trim_text(ran->stderr_bytes);
  if (reason.empty()) reason = "bwrap ended with " + child_exit_status_text(*ran);
  return Error{reason};
}

std::string sandbox_unavailable_text(const std::string& reason) {
  return "cli sandbox not available: " + reason + "; set cli_runtime_execution_mode to unrestricted to run without it";
}

}  // namespace zarvo
