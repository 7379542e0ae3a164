// "media:import-files" of one new 1 MiB file into a media library of 1,000
// one-MiB assets (after a first import, so the library's digests are known),
// against hashing and copying that file alone. Goal: within 3 times.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "bench_media_library.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "file_refs/file_import.h"
#include "helpers/owned_fd.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

// The file the dialog "chooses" next.
std::mutex chosen_mutex;
std::string chosen_path;

// 1,000 assets of 1 MiB, and the file dialog answering the chosen file.
BenchMediaLibrary& library() {
  static BenchMediaLibrary lib = [] {
    DesktopServices services;
    services.open_file_dialog = [](const std::string&, bool, bool) -> Result<std::vector<std::string>> {
      std::lock_guard lock(chosen_mutex);
      return std::vector<std::string>{chosen_path};
    };
    install_desktop_services(services);
    return BenchMediaLibrary(1000, "imports", ".bin");
  }();
  return lib;
}

bool import_one(BenchMediaLibrary& lib, const fs::path& file) {
  {
    std::lock_guard lock(chosen_mutex);
    chosen_path = file.string();
  }
  auto answer = dispatch_ipc_channel(*lib.state, "media:import-files", Json::object());
  return answer.ok() && answer.value().value("imported", 0) == 1;
}

void BM_ImportOneNewFileIntoTheLibrary(benchmark::State& st) {
  BenchMediaLibrary& lib = library();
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
  BenchMediaLibrary& lib = library();
  const fs::path target = lib.env.home() / "copies";
  fs::create_directories(target);
  const HeldFolder copies = HeldFolder::open_real(fs::canonical(target)).value();
  for (auto _ : st) {
    st.PauseTiming();
    fs::path file = lib.next_file();
    st.ResumeTiming();
    benchmark::DoNotOptimize(sha256_file_hex(file));
    OwnedFd source(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    benchmark::DoNotOptimize(import_file_data_into_folder(source.fd, file, copies));
  }
}
BENCHMARK(BM_HashAndCopyOneFile)->Unit(benchmark::kMillisecond);

}  // namespace
