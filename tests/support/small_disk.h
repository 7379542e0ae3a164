// The full-disk tests on a real file system that fills up: this test
// program runs again, with a filter, inside a private mount namespace whose
// temporary folder (TMPDIR, where every TempEnv lives) is a small tmpfs of
// its own. There a `DiskRoomLeft` takes all but a few bytes of it, as a disk
// nearly full does: every file shares what is left, unlike a file size limit
// (support/no_file_grows.h), which each file has whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/private_mount_run.h"

namespace zarvo::testing {

using SmallDiskRun = PrivateMountRun;

// True inside such a run, which starts no further one.
bool on_small_disk();

// The CPUs such a run may use: those of this program, or only the first of
// them (a race whose threads then take turns on one, as on a busy machine).
enum class SmallDiskCpus { all, one };

// Runs this program with "--gtest_filter=" + `filter` on a tmpfs of `bytes`.
SmallDiskRun run_on_small_disk(const std::string& filter, uint64_t bytes, SmallDiskCpus cpus = SmallDiskCpus::all);

// The body of a test: says so and skips when no mount namespace can be made
// here, otherwise expects every test of the filter to pass (and at least one
// to run).
void expect_passes_on_small_disk(const std::string& filter, uint64_t bytes, SmallDiskCpus cpus = SmallDiskCpus::all);

// While one lives, the file system holding `folder` has `room` bytes free (a
// page more or less): a file beside it takes the rest. Its end, or `lift`,
// gives the room back.
class DiskRoomLeft {
 public:
  DiskRoomLeft(const std::filesystem::path& folder, uint64_t room);
  ~DiskRoomLeft() { lift(); }
  DiskRoomLeft(const DiskRoomLeft&) = delete;
  DiskRoomLeft& operator=(const DiskRoomLeft&) = delete;
  void lift();
  // The free bytes when the file was made, and what it took.
  uint64_t free_before() const { return free_before_; }
  uint64_t taken() const { return taken_; }

 private:
  std::filesystem::path filler_;
  uint64_t free_before_ = 0;
  uint64_t taken_ = 0;
};

// The bytes free on the file system holding `folder`.
uint64_t free_bytes_at(const std::filesystem::path& folder);

}  // namespace zarvo::testing
