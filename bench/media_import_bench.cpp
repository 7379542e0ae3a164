// Importing one new image into a media library of 2,000 images of 1 MiB
// (after a first import, so the library's digests are known), against copying
// and hashing that image alone. Goal: within 20 times the copy and hash.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <filesystem>

#include "bench_media_library.h"
#include "file_refs/file_import.h"
#include "helpers/owned_fd.h"
#include "knowledge/media_asset_ingest.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

// 2,000 images of 1 MiB.
BenchMediaLibrary& library() {
  static BenchMediaLibrary lib(2000, "library", ".png");
  return lib;
}

Result<Json> import_one(BenchMediaLibrary& lib, const fs::path& file) {
  KnowledgeMediaAssetIngestRequest request;
  request.items.push_back(KnowledgeMediaAssetItemInput{std::nullopt, file.string(), std::nullopt});
  return ingest_media_assets(nullptr, *lib.state, request);
}

void BM_ImportOneNewImageIntoTheLibrary(benchmark::State& st) {
  BenchMediaLibrary& lib = library();
  (void)import_one(lib, lib.next_file());  // the first import reads the library once
  for (auto _ : st) {
    st.PauseTiming();
    fs::path file = lib.next_file();
    st.ResumeTiming();
    auto answer = import_one(lib, file);
    if (!answer.ok() || answer.value()["imported"] != 1) st.SkipWithError("import failed");
  }
}
BENCHMARK(BM_ImportOneNewImageIntoTheLibrary)->Unit(benchmark::kMillisecond);

void BM_CopyAndHashOneImage(benchmark::State& st) {
  BenchMediaLibrary& lib = library();
  const fs::path target = lib.env.home() / "copies";
  fs::create_directories(target);
  const HeldFolder copies = HeldFolder::open_real(fs::canonical(target)).value();
  for (auto _ : st) {
    st.PauseTiming();
    fs::path file = lib.next_file();
    st.ResumeTiming();
    OwnedFd source(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    auto copy = import_file_data_into_folder(source.fd, file, copies);
    benchmark::DoNotOptimize(sha256_file_hex(copy.value()));
  }
}
BENCHMARK(BM_CopyAndHashOneImage)->Unit(benchmark::kMillisecond);

}  // namespace
