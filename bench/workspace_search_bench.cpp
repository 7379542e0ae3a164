// The workspace search over a space of 20,000 text files against a plain
// walk that reads the same files whole: what the glob matching, sorting,
// Unicode lower-casing and line scan cost over the I/O floor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/workspace_search/workspace_search.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

fs::path space_root() { return fs::temp_directory_path() / ("zarvo-search-bench-" + std::to_string(::getpid())); }

const fs::path& space() {
  static const fs::path root = [] {
    const fs::path r = space_root();
    const char* extensions[] = {".txt", ".md", ".cpp", ".json", ".log"};
    std::string text;
    for (int line = 0; line < 40; ++line)
      text += "line " + std::to_string(line) + " of some ordinary source text, nothing to see here\n";
    for (int d = 0; d < kFolders; ++d) {
      const fs::path dir = r / ("folder" + std::to_string(d / 20)) / ("sub" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerFolder; ++f) {
        std::ofstream out(dir / ("file" + std::to_string(f) + extensions[f % 5]), std::ios::binary);
        out << text;
      }
    }
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(space_root(), ec);
    });
    return r;
  }();
  return root;
}

void BM_WorkspaceSearch(benchmark::State& state) {
  const fs::path& root = space();
  const zarvo::Json payload = {{"query", "Needle-Absent"}, {"limit", 100}};
  auto resolve = [&](const std::string&) -> zarvo::Result<fs::path> { return root; };
  for (auto _ : state) {
    auto result = zarvo::search_workspace_with(resolve, payload);
    if (!result.ok()) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_WorkspaceSearch)->Unit(benchmark::kMillisecond);

void BM_PlainWalkAndRead(benchmark::State& state) {
  const fs::path& root = space();
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      total += bytes.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_PlainWalkAndRead)->Unit(benchmark::kMillisecond);

}  // namespace
