// A 200-file download archive (each file streamed from disk through Deflate
// into one ZIP) against copying the same 200 files' bytes into a folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "file_refs/zip_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;
constexpr size_t kFileBytes = 64 * 1024;

// 200 files of 64 KiB of text-like bytes (compressible, not trivially so).
struct BenchFiles {
  BenchFiles() {
    uint32_t seed = 12345;
    for (int i = 0; i < kFiles; ++i) {
      std::string bytes(kFileBytes, '\0');
      for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('a' + (seed >> 16) % 16);
      }
      fs::path path = root / "src" / ("asset-" + std::to_string(i) + ".png");
      zarvo::write_bench_file(path, bytes);
      files.push_back(path);
    }
  }
  zarvo::BenchFolder folder{"archive"};
  const fs::path root = folder.root;
  std::vector<fs::path> files;
};

BenchFiles& bench_files() {
  static BenchFiles holder;
  return holder;
}

void BM_DownloadArchive200Files(benchmark::State& state) {
  BenchFiles& files = bench_files();
  fs::path target = files.root / "out.zip";
  for (auto _ : state) {
    auto zip = zarvo::ZipWriter::create(target);
    for (size_t i = 0; i < files.files.size(); ++i)
      benchmark::DoNotOptimize(zip->add_file("asset-" + std::to_string(i) + ".png", files.files[i]).ok());
    benchmark::DoNotOptimize(zip->close().ok());
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_DownloadArchive200Files)->Unit(benchmark::kMillisecond);

void BM_Copy200Files(benchmark::State& state) {
  BenchFiles& files = bench_files();
  fs::path folder = files.root / "copies";
  fs::create_directories(folder);
  for (auto _ : state) {
    for (const fs::path& file : files.files)
      fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing);
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_Copy200Files)->Unit(benchmark::kMillisecond);

}  // namespace
