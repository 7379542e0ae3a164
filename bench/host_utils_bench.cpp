// The streamed SHA-256 of a large file against only reading it in the same
// 64 KiB blocks: how much the digest costs over the I/O.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpers/file_hash.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBytes = size_t{256} << 20;

const fs::path& big_file() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("zarvo-hash-bench-" + std::to_string(::getpid()));
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), block.size());
    std::atexit([] {
      std::error_code ec;
      fs::remove(fs::temp_directory_path() / ("zarvo-hash-bench-" + std::to_string(::getpid())), ec);
    });
    return p;
  }();
  return path;
}

void BM_Sha256FileHex(benchmark::State& state) {
  const fs::path& path = big_file();
  for (auto _ : state) {
    auto digest = zarvo::sha256_file_hex(path);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Sha256FileHex)->Unit(benchmark::kMillisecond);

void BM_ReadIn64KiBBlocks(benchmark::State& state) {
  const fs::path& path = big_file();
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ReadIn64KiBBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
