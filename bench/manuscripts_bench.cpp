// The manuscripts channels at real size: "manuscripts:list" over 10,000
// entries (2,000 packages among folders and Markdown files) against a bare
// walk that stats each entry and reads the same 8 KiB heads; and a 1 MiB
// "manuscripts:save" against writing the same bytes with write_text_file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/workspace.h"
#include "bench_files.h"
#include "commands/dispatch.h"
#include "helpers/file_utils.h"

namespace {

using namespace zarvo;
namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kPackagesPerFolder = 20;
constexpr int kFilesPerFolder = 39;  // 100 folders, 2,000 packages with 4,000 files, 3,900 notes: 10,000 entries

struct ManuscriptsHome {
  ManuscriptsHome() : folder("manuscripts") {
    setenv("HOME", (folder.root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.root / "home" / ".config").c_str(), 1);
    state = make_app_state(folder.root / "zarvo-state.json", std::make_unique<AppStore>(), folder.root / "workspace");
    root = *workspace_manuscripts_dir(*state);
    const std::string text = "# A manuscript\n\n" + std::string(9000, 'x');
    for (int f = 0; f < kFolders; ++f) {
      fs::path dir = root / ("folder-" + std::to_string(f));
      for (int p = 0; p < kPackagesPerFolder; ++p) {
        fs::path pkg = dir / ("package-" + std::to_string(p));
        write_bench_file(pkg / "manifest.json", R"({"title": "Package", "packageKind": "post", "status": "writing"})");
        write_bench_file(pkg / "content.md", text);
      }
      for (int m = 0; m < kFilesPerFolder; ++m) write_bench_file(dir / ("note-" + std::to_string(m) + ".md"), text);
    }
    big = seeded_bytes(1 << 20, 7);
    for (char& c : big) c = static_cast<char>('a' + (static_cast<unsigned char>(c) % 26));
    write_bench_file(root / "big.md", "start");
  }
  BenchFolder folder;
  std::unique_ptr<AppState> state;
  fs::path root;
  std::string big;
};

ManuscriptsHome& home() {
  static ManuscriptsHome once;
  return once;
}

void BM_ManuscriptsList(benchmark::State& run) {
  AppState& state = *home().state;
  for (auto _ : run) benchmark::DoNotOptimize(dispatch_ipc_channel(state, "manuscripts:list", nullptr));
}
BENCHMARK(BM_ManuscriptsList)->Unit(benchmark::kMillisecond);

void BM_BareWalkWithHeads(benchmark::State& run) {
  const fs::path root = home().root;
  std::string head(8192, '\0');
  for (auto _ : run) {
    size_t bytes = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      std::error_code ec;
      auto status = it->symlink_status(ec);
      if (!fs::is_regular_file(status)) continue;
      if (FILE* f = std::fopen(it->path().c_str(), "rb")) {
        bytes += std::fread(head.data(), 1, head.size(), f);
        std::fclose(f);
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BareWalkWithHeads)->Unit(benchmark::kMillisecond);

void BM_ManuscriptsSave1MiB(benchmark::State& run) {
  AppState& state = *home().state;
  const Json payload = {{"path", "big.md"}, {"content", home().big}};
  for (auto _ : run) benchmark::DoNotOptimize(dispatch_ipc_channel(state, "manuscripts:save", payload));
}
BENCHMARK(BM_ManuscriptsSave1MiB)->Unit(benchmark::kMillisecond);

void BM_WriteTextFile1MiB(benchmark::State& run) {
  const fs::path file = home().root / "plain-big.md";
  for (auto _ : run) benchmark::DoNotOptimize(write_text_file(file, home().big));
}
BENCHMARK(BM_WriteTextFile1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
