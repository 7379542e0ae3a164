// The media library the import benchmarks measure against: a test home whose
// workspace media folder holds files of 1 MiB, each listed in the catalog
// with its digest, and new files of that size written outside it, one for
// each import.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "bench_files.h"
#include "helpers/file_hash.h"
#include "media/media_catalog.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {

inline constexpr size_t kBenchMediaFileBytes = size_t{1} << 20;

struct BenchMediaLibrary {
  // `assets` files named "asset-<n><extension>" in the media folder's
  // `folder`, and the catalog that lists them.
  BenchMediaLibrary(int assets, const std::string& folder, std::string extension)
      : state(testing::make_test_app_state(env, Json::object())), extension(std::move(extension)) {
    media = workspace_media_dir(*state).value();
    outside = env.home() / "new";
    std::filesystem::create_directories(media / folder);
    std::filesystem::create_directories(outside);
    std::vector<MediaAssetRecord> records;
    for (int i = 0; i < assets; ++i) {
      std::filesystem::path file = media / folder / ("asset-" + std::to_string(i) + this->extension);
      write_bench_file(file, seeded_bytes(kBenchMediaFileBytes, i));
      MediaAssetRecord asset;
      asset.id = "media-" + std::to_string(i);
      asset.source = "imported";
      asset.absolute_path = file.string();
      asset.relative_path = folder + "/" + file.filename().string();
      asset.content_hash = sha256_file_hex(file).value();
      asset.created_at = asset.updated_at = "2025-01-01T00:00:00Z";
      asset.exists = true;
      records.push_back(asset);
    }
    (void)add_media_asset(*state, records);
    (void)write_media_catalog(*state);
  }
  // A new file outside the library, unlike every other.
  std::filesystem::path next_file() {
    std::filesystem::path file = outside / ("new-" + std::to_string(counter) + extension);
    write_bench_file(file, seeded_bytes(kBenchMediaFileBytes, 1000000 + counter++));
    return file;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  std::filesystem::path media, outside;
  std::string extension;
  uint64_t counter = 0;
};

}  // namespace zarvo
