// The run itself is support/private_mount_run.h's; here the new root is
// built and pivoted to before the program starts. Every step is a plain
// system call on strings made before the fork.
#include "support/other_bin_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

namespace zarvo::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "ZARVO_OTHER_BIN_LAYOUT";
constexpr const char* kTurned[] = {"bin", "sbin", "lib", "lib64"};

// One step of building the new root, all its texts ready.
struct Step {
  enum Kind { Folder, File, Link, Mount } kind;
  std::string path;    // made in the new root, or the mount's target
  std::string source;  // link target or mount source
  std::string fstype;  // for Mount: empty for a recursive bind
  std::string data;
  std::string what;  // said when the step fails
};

bool turned(const std::string& name) {
  for (const char* t : kTurned)
    if (name == t) return true;
  return false;
}

// Takes one step in the child: plain system calls only.
bool take_step(const Step& step) {
  int rc = 0;
  switch (step.kind) {
    case Step::Folder: rc = ::mkdir(step.path.c_str(), 0755); break;
    case Step::File: {
      rc = ::open(step.path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (rc >= 0) rc = ::close(rc);
      break;
    }
    case Step::Link: rc = ::symlink(step.source.c_str(), step.path.c_str()); break;
    case Step::Mount:
      rc = step.fstype.empty() ? ::mount(step.source.c_str(), step.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr)
                               : ::mount(step.source.c_str(), step.path.c_str(), step.fstype.c_str(),
                                         step.fstype == "overlay" ? MS_RDONLY : 0, step.data.c_str());
      break;
  }
  return rc == 0;
}

}  // namespace

bool in_other_bin_layout() { return std::getenv(kMarker) != nullptr; }

OtherLayoutRun run_in_other_bin_layout(const std::string& filter) {
  OtherLayoutRun out;
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  std::string pattern = (fs::temp_directory_path() / "zarvo-layout-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {{std::string("no folder for the new root: ") + std::strerror(errno)}};
  const std::string root = pattern;

  std::vector<Step> steps{{Step::Mount, root, "tmpfs", "tmpfs", "mode=0755", "tmpfs for the new root"}};
  std::vector<Step> overlays;
  for (const auto& entry : fs::directory_iterator("/", ec)) {
    const std::string name = entry.path().filename().string();
    const std::string host = "/" + name, made = root + "/" + name;
    const fs::file_status status = fs::symlink_status(entry.path(), ec);
    if (fs::is_symlink(status)) {
      const fs::path target = fs::read_symlink(entry.path(), ec);
      const fs::path real = fs::canonical(entry.path(), ec);
      if (turned(name) && !ec && fs::is_directory(real)) {
        steps.push_back({Step::Folder, made, "", "", "", "folder " + host});
        steps.push_back({Step::Mount, made, real.string(), "", "", "bind of " + real.string() + " on " + host});
        out.turned += host + " -> " + target.string() + " became a folder; ";
      } else {
        steps.push_back({Step::Link, made, target.string(), "", "", "link " + host});
      }
    } else if (fs::is_directory(status)) {
      if (turned(name) && fs::is_directory("/usr/" + name)) {
        steps.push_back({Step::Link, made, "usr/" + name, "", "", "link " + host});
        // The folder's files join those of /usr's (unless both are one).
        if (!fs::equivalent(host, "/usr/" + name, ec))
          overlays.push_back({Step::Mount, root + "/usr/" + name, "overlay", "overlay",
                              "lowerdir=/usr/" + name + ":" + host, "overlay of /usr/" + name + " and " + host});
        out.turned += host + " became a link to usr/" + name + "; ";
      } else {
        steps.push_back({Step::Folder, made, "", "", "", "folder " + host});
        steps.push_back({Step::Mount, made, host, "", "", "bind of " + host});
      }
    } else {
      steps.push_back({Step::File, made, "", "", "", "file " + host});
      steps.push_back({Step::Mount, made, host, "", "", "bind of " + host});
    }
  }
  if (out.turned.empty()) {
    ::rmdir(root.c_str());
    return {{"none of /bin, /sbin, /lib, /lib64 can be turned here"}};
  }
  steps.insert(steps.end(), overlays.begin(), overlays.end());
  const std::string old_root = root + "/.old-root";
  const std::string cwd_text = cwd.string();

  auto set_up = [&]() -> const char* {
    for (const Step& step : steps)
      if (!take_step(step)) return step.what.c_str();
    if (::mkdir(old_root.c_str(), 0700) != 0) return "folder for the old root";
    if (::syscall(SYS_pivot_root, root.c_str(), old_root.c_str()) != 0) return "pivot_root";
    if (::chdir("/") != 0) return "chdir /";
    if (::umount2("/.old-root", MNT_DETACH) != 0) return "unmount of the old root";
    (void)::rmdir("/.old-root");
    if (::chdir(cwd_text.c_str()) != 0) return "chdir to the test's folder";
    return nullptr;
  };
  out.run = run_in_private_mounts({filter, {std::string(kMarker) + "=1"}, set_up});
  ::rmdir(root.c_str());
  return out;
}

void expect_passes_in_other_bin_layout(const std::string& filter) {
  if (in_other_bin_layout()) GTEST_SKIP() << "already inside the other layout";
  OtherLayoutRun layout = run_in_other_bin_layout(filter);
  const PrivateMountRun& run = layout.run;
  if (run.unavailable) GTEST_SKIP() << "no private mount namespace with the other layout here: " << *run.unavailable;
  expect_run_passed(run.exit_code, run.output, layout.turned + "\n");
  std::cout << "other layout: " << layout.turned << "\n";
}

}  // namespace zarvo::testing
