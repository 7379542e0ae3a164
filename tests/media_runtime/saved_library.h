// How often the store file a start reads holds a media library record: for
// the tests that a job's result is on the disk before the job completes.
#pragma once

#include <filesystem>
#include <string>

#include "json/json_write.h"
#include "support/temp_env.h"

namespace zarvo::testing {

inline size_t saved_media_asset_count(const std::filesystem::path& store_path, const std::string& id) {
  Json saved = Json::parse(read_store_text(store_path), nullptr, false);
  size_t held = 0;
  if (saved.is_object())
    for (const auto& asset : saved.value("mediaAssets", Json::array())) held += asset.value("id", "") == id;
  return held;
}

}  // namespace zarvo::testing
