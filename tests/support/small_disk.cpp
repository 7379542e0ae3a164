// The run itself is support/private_mount_run.h's; here the tmpfs is
// mounted on the run's temporary folder before the program starts.
#include "support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zarvo::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "ZARVO_SMALL_DISK";

}  // namespace

bool on_small_disk() { return std::getenv(kMarker) != nullptr; }

SmallDiskRun run_on_small_disk(const std::string& filter, uint64_t bytes, SmallDiskCpus cpus) {
  // The first CPU this program may use, found before the fork.
  cpu_set_t one_cpu;
  CPU_ZERO(&one_cpu);
  if (cpus == SmallDiskCpus::one) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
      return {std::string("sched_getaffinity: ") + std::strerror(errno)};
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &one_cpu);
        break;
      }
  }
  std::string pattern = (fs::temp_directory_path() / "zarvo-small-disk-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {std::string("no folder for the small disk: ") + std::strerror(errno)};
  const std::string folder = pattern;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  SmallDiskRun out =
      run_in_private_mounts({filter, {std::string(kMarker) + "=1", "TMPDIR=" + folder}, [&]() -> const char* {
                               if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return "tmpfs";
                               if (cpus == SmallDiskCpus::one && ::sched_setaffinity(0, sizeof one_cpu, &one_cpu) != 0)
                                 return "sched_setaffinity";
                               return nullptr;
                             }});
  ::rmdir(folder.c_str());
  return out;
}

void expect_passes_on_small_disk(const std::string& filter, uint64_t bytes, SmallDiskCpus cpus) {
  if (on_small_disk()) GTEST_SKIP() << "already on the small disk";
  SmallDiskRun run = run_on_small_disk(filter, bytes, cpus);
  if (run.unavailable) GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << *run.unavailable;
  expect_run_passed(run.exit_code, run.output, "");
}

uint64_t free_bytes_at(const fs::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

DiskRoomLeft::DiskRoomLeft(const fs::path& folder, uint64_t room) : filler_(folder / "zarvo-disk-filler") {
  free_before_ = free_bytes_at(folder);
  const uint64_t take = free_before_ > room ? free_before_ - room : 0;
  const int fd = ::open(filler_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "no filler file at " << filler_ << ": " << std::strerror(errno);
    return;
  }
  if (take > 0 && ::posix_fallocate(fd, 0, static_cast<off_t>(take)) != 0) {
    // Written whole where the file system cannot reserve room.
    std::vector<char> zeros(1 << 20, 0);
    uint64_t done = 0;
    while (done < take) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(zeros.size(), take - done));
      const ssize_t n = ::write(fd, zeros.data(), piece);
      if (n <= 0) break;
      done += static_cast<uint64_t>(n);
    }
  }
  ::close(fd);
  taken_ = take;
}

void DiskRoomLeft::lift() {
  if (filler_.empty()) return;
  ::unlink(filler_.c_str());
  filler_.clear();
}

}  // namespace zarvo::testing
