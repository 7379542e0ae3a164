// Installing a plugin from a real-size package: a ZIP of 2,000 files, 40 MiB
// in all, installed through `install_plugin_package` (unpack with every name
// checked and the caps counted, root found, manifest read twice, staged copy,
// swap, index, sync) against unpacking the same archive with libzip alone,
// in the same run. The goal: the install costs at most three unpacks.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "bench_files.h"
#include "commands/plugin/plugin_install.h"
#include "core/atomic_file.h"

namespace {

using namespace zarvo;
namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr size_t kFileBytes = (size_t{40} << 20) / kFiles;

struct PackageHome {
  PackageHome() {
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    archive = root / "package.zip";
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    auto add = [&](const std::string& name, const std::string& bytes) {
      void* copy = malloc(bytes.size());
      memcpy(copy, bytes.data(), bytes.size());
      zip_file_add(zip, name.c_str(), zip_source_buffer(zip, copy, bytes.size(), 1), ZIP_FL_ENC_UTF_8);
    };
    add("bench/.zarvo-plugin/plugin.json", R"({"name": "bench", "version": "1.0.0"})");
    // Text-like content: partly repetitive, partly random, so it compresses as real files do.
    std::mt19937 random(7);
    for (int i = 0; i < kFiles - 1; ++i) {
      std::string bytes;
      bytes.reserve(kFileBytes);
      while (bytes.size() < kFileBytes) {
        bytes += "line " + std::to_string(random() % 100000) + " of file " + std::to_string(i) + "\n";
      }
      bytes.resize(kFileBytes);
      add("bench/files/" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt", bytes);
    }
    zip_close(zip);
    state = make_app_state(root / "zarvo-state.json", std::make_unique<AppStore>(), root / "workspace");
  }
  BenchFolder folder{"plugin"};
  const fs::path root = folder.root;
  fs::path archive;
  std::unique_ptr<AppState> state;
};

PackageHome& home() {
  static PackageHome h;
  return h;
}

void unpack_with_libzip(const fs::path& archive, const fs::path& target) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  zip_int64_t count = zip_get_num_entries(zip, 0);
  std::vector<char> buffer(1 << 18);
  for (zip_int64_t i = 0; i < count; ++i) {
    fs::path out = target / zip_get_name(zip, i, 0);
    fs::create_directories(out.parent_path());
    zip_file_t* file = zip_fopen_index(zip, i, 0);
    std::ofstream stream(out, std::ios::binary);
    for (zip_int64_t got; (got = zip_fread(file, buffer.data(), buffer.size())) > 0;) stream.write(buffer.data(), got);
    zip_fclose(file);
  }
  zip_discard(zip);
}

void BM_UnpackWithLibzipAlone(benchmark::State& bench) {
  PackageHome& h = home();
  for (auto _ : bench) {
    fs::path target = h.root / "unpacked";
    unpack_with_libzip(h.archive, target);
    bench.PauseTiming();
    fs::remove_all(target);
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_UnpackWithLibzipAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_InstallPluginPackage(benchmark::State& bench) {
  PackageHome& h = home();
  for (auto _ : bench) {
    auto installed = install_plugin_package(*h.state, h.archive.string(), "local");
    if (!installed) bench.SkipWithError(installed.error().c_str());
  }
}
BENCHMARK(BM_InstallPluginPackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
