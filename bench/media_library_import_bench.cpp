// "media:import-files" of one new 1 MiB file into a media library of 1,000
// one-MiB assets (after a first import, so the library's digests are known),
// against hashing and copying that file alone. Goal: within 3 times.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "host_impl/file_hash.h"
#include "host_impl/file_import.h"
#include "media/media_catalog.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

constexpr int kLibraryAssets = 1000;
constexpr size_t kFileBytes = 1u << 20;

void write_file_of(const fs::path& path, uint64_t seed) {
  std::string bytes(kFileBytes, '\0');
  for (size_t i = 0; i < bytes.size(); i += 8) {
    uint64_t v = (seed + 7) * 0x9E3779B97F4A7C15ull + i;
    bytes.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file the dialog "chooses" next.
std::mutex chosen_mutex;
std::string chosen_path;

struct Library {
  Library() : state(testing::make_test_app_state(env, Json::object())) {
    media = workspace_media_dir(*state).value();
    outside = env.home() / "picked";
    fs::create_directories(media / "imports");
    fs::create_directories(outside);
    std::vector<MediaAssetRecord> assets;
    for (int i = 0; i < kLibraryAssets; ++i) {
      fs::path file = media / "imports" / ("asset-" + std::to_string(i) + ".bin");
      write_file_of(file, i);
      MediaAssetRecord asset;
      asset.id = "media-" + std::to_string(i);
      asset.source = "imported";
      asset.absolute_path = file.string();
      asset.relative_path = "imports/" + file.filename().string();
      asset.content_hash = sha256_file_hex(file).value();
      asset.created_at = asset.updated_at = "2025-01-01T00:00:00Z";
      asset.exists = true;
      assets.push_back(asset);
    }
    (void)add_media_asset(*state, assets);
    (void)write_media_catalog(*state);
    DesktopServices services;
    services.open_file_dialog = [](const std::string&, bool, bool) -> Result<std::vector<std::string>> {
      std::lock_guard lock(chosen_mutex);
      return std::vector<std::string>{chosen_path};
    };
    install_desktop_services(services);
  }
  fs::path next_file() {
    fs::path file = outside / ("new-" + std::to_string(counter) + ".bin");
    write_file_of(file, 1000000 + counter++);
    return file;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path media, outside;
  uint64_t counter = 0;
};

Library& library() {
  static Library lib;
  return lib;
}

bool import_one(Library& lib, const fs::path& file) {
  {
    std::lock_guard lock(chosen_mutex);
    chosen_path = file.string();
  }
  auto answer = dispatch_ipc_channel(*lib.state, "media:import-files", Json::object());
  return answer.ok() && answer.value().value("imported", 0) == 1;
}

void BM_ImportOneNewFileIntoTheLibrary(benchmark::State& st) {
  Library& lib = library();
  (void)import_one(lib, lib.next_file());  // the first import learns the library's digests
  for (auto _ : st) {
    st.PauseTiming();
    fs::path file = lib.next_file();
    st.ResumeTiming();
    if (!import_one(lib, file)) st.SkipWithError("import failed");
  }
}
BENCHMARK(BM_ImportOneNewFileIntoTheLibrary)->Unit(benchmark::kMillisecond);

void BM_HashAndCopyOneFile(benchmark::State& st) {
  Library& lib = library();
  const fs::path target = lib.env.home() / "copies";
  for (auto _ : st) {
    st.PauseTiming();
    fs::path file = lib.next_file();
    st.ResumeTiming();
    benchmark::DoNotOptimize(sha256_file_hex(file));
    benchmark::DoNotOptimize(import_file_into_dir(file, target));
  }
}
BENCHMARK(BM_HashAndCopyOneFile)->Unit(benchmark::kMillisecond);

}  // namespace
