// Files the benchmarks measure against: a temporary folder that lasts the
// run, files written into it, and bytes that tell generated files apart.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace zarvo {

// A new folder "zarvo-<name>-bench-XXXXXX" in the system's temporary folder,
// removed with all it holds when the holder ends.
struct BenchFolder {
  explicit BenchFolder(std::string_view name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("zarvo-" + std::string(name) + "-bench-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    root = pattern;
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  std::filesystem::path root;
};

// Writes `bytes` as the file `path`, making its folders first.
inline void write_bench_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// `size` bytes that differ from those of any other `seed`.
inline std::string seeded_bytes(size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    uint64_t v = (seed + 1) * 0x9E3779B97F4A7C15ull + i;
    bytes.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
  }
  return bytes;
}

}  // namespace zarvo
