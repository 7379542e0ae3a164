// Importing one new image into a media library of 2,000 images of 1 MiB
// (after a first import, so the library's digests are known), against copying
// and hashing that image alone. Goal: within 20 times the copy and hash.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app_state/workspace.h"
#include "host_impl/file_hash.h"
#include "host_impl/file_import.h"
#include "knowledge/media_asset_ingest.h"
#include "media/media_catalog.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

constexpr int kLibraryImages = 2000;
constexpr size_t kImageBytes = 1u << 20;

// A 1 MiB ".png" whose content is told apart by `seed`.
void write_image(const fs::path& path, uint64_t seed) {
  std::string bytes(kImageBytes, '\0');
  for (size_t i = 0; i < bytes.size(); i += 8) {
    uint64_t v = (seed + 1) * 0x9E3779B97F4A7C15ull + i;
    bytes.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

struct MediaLibrary {
  MediaLibrary() : state(testing::make_test_app_state(env, Json::object())) {
    media = workspace_media_dir(*state).value();
    outside = env.home() / "new";
    fs::create_directories(media / "library");
    fs::create_directories(outside);
    std::vector<MediaAssetRecord> assets;
    for (int i = 0; i < kLibraryImages; ++i) {
      fs::path file = media / "library" / ("img-" + std::to_string(i) + ".png");
      write_image(file, i);
      MediaAssetRecord asset;
      asset.id = "media-" + std::to_string(i);
      asset.source = "imported";
      asset.absolute_path = file.string();
      asset.relative_path = "library/" + file.filename().string();
      asset.content_hash = sha256_file_hex(file).value();
      asset.exists = true;
      assets.push_back(asset);
    }
    (void)add_media_asset(*state, assets);
    (void)write_media_catalog(*state);
  }
  fs::path next_image() {
    fs::path file = outside / ("new-" + std::to_string(counter) + ".png");
    write_image(file, 1000000 + counter++);
    return file;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path media, outside;
  uint64_t counter = 0;
};

MediaLibrary& library() {
  static MediaLibrary lib;
  return lib;
}

Result<Json> import_one(MediaLibrary& lib, const fs::path& file) {
  KnowledgeMediaAssetIngestRequest request;
  request.items.push_back(KnowledgeMediaAssetItemInput{std::nullopt, file.string(), std::nullopt});
  return ingest_media_assets(nullptr, *lib.state, request);
}

void BM_ImportOneNewImageIntoTheLibrary(benchmark::State& st) {
  MediaLibrary& lib = library();
  (void)import_one(lib, lib.next_image());  // the first import reads the library once
  for (auto _ : st) {
    st.PauseTiming();
    fs::path file = lib.next_image();
    st.ResumeTiming();
    auto answer = import_one(lib, file);
    if (!answer.ok() || answer.value()["imported"] != 1) st.SkipWithError("import failed");
  }
}
BENCHMARK(BM_ImportOneNewImageIntoTheLibrary)->Unit(benchmark::kMillisecond);

void BM_CopyAndHashOneImage(benchmark::State& st) {
  MediaLibrary& lib = library();
  const fs::path target = lib.env.home() / "copies";
  for (auto _ : st) {
    st.PauseTiming();
    fs::path file = lib.next_image();
    st.ResumeTiming();
    auto copy = import_file_into_dir(file, target);
    benchmark::DoNotOptimize(sha256_file_hex(copy.value()));
  }
}
BENCHMARK(BM_CopyAndHashOneImage)->Unit(benchmark::kMillisecond);

}  // namespace
