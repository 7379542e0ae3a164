// Rewriting files and setting their times back for the digest cache tests.
#include "support/file_times.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zarvo::testing {

void set_mtime_back(const std::filesystem::path& path, const struct timespec& mtime, const struct timespec& ctime) {
  for (int tries = 0; tries < 2000; ++tries) {
    const struct timespec times[2] = {mtime, mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    if (now.st_ctim.tv_sec != ctime.tv_sec || now.st_ctim.tv_nsec != ctime.tv_nsec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << "the status change time of " << path << " never moved";
}

void rewrite_keeping_times(const std::filesystem::path& path, const std::string& bytes) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_EQ(static_cast<size_t>(before.st_size), bytes.size());
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  set_mtime_back(path, before.st_mtim, before.st_ctim);
}

}  // namespace zarvo::testing
