// The catalog files of a space: memories and their history, the subject
// catalog and its categories, and the media and cover asset catalogs. Each
// catalog is one JSON file whose list elements are read by their record's
// own reader; an element the reader refuses is left out, in file order.
// Each is read beneath its folder held, bounded and without blocking: a link
// at a catalog's name or in place of its folder reads as no catalog. The
// forms taking a path hold the folder there themselves (its parent by its
// real path, the folder opened beneath it with no link followed).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "records/media_asset_records.h"
#include "records/memory_records.h"
#include "records/subject_records.h"

namespace zarvo {

// "catalog.json", list under "memories".
std::vector<UserMemoryRecord> read_memories_catalog_file(const HeldFolder& memory_dir);
std::vector<UserMemoryRecord> read_memories_catalog_file(const std::filesystem::path& memory_dir);
// "history.json", list under "items".
std::vector<MemoryHistoryRecord> read_memory_history_file(const HeldFolder& memory_dir);
std::vector<MemoryHistoryRecord> read_memory_history_file(const std::filesystem::path& memory_dir);

// Where a space keeps its subject catalog: "assets" when it holds
// "catalog.json" (a plain file), else "subjects" when that does, else
// "assets". The first form names the folder beneath the held root.
const char* subjects_catalog_name(const HeldFolder& root);
std::filesystem::path subjects_catalog_dir(const std::filesystem::path& root);
// "catalog.json", list under "subjects", each element read with the folder.
std::vector<SubjectRecord> read_subjects_catalog_file(const HeldFolder& catalog_dir);
std::vector<SubjectRecord> read_subjects_catalog_file(const std::filesystem::path& catalog_dir);
// "categories.json", list under "categories"; an element without a text "id"
// is left out.
std::vector<SubjectCategory> read_categories_file(const HeldFolder& catalog_dir);
std::vector<SubjectCategory> read_categories_file(const std::filesystem::path& catalog_dir);

// Which shapes of "catalog.json" an asset catalog accepts.
enum class CatalogShape {
  BareArrayOrAssets,  // a bare array of entries, or the array under "assets"
  AssetsOnly,         // only the array under "assets"
};

// The elements of an asset catalog's list; empty when there is none.
std::vector<Json> asset_catalog_elements(const HeldFolder& dir, CatalogShape shape);
std::vector<Json> asset_catalog_elements(const std::filesystem::path& dir, CatalogShape shape);

// An asset catalog read by its entry reader (which takes the catalog folder's
// path).
template <class R>
std::vector<R> read_assets_catalog_file(const HeldFolder& dir,
                                        std::optional<R> (*entry_reader)(const Json&, const std::filesystem::path&),
                                        CatalogShape shape) {
  std::vector<R> records;
  for (const Json& element : asset_catalog_elements(dir, shape))
    if (auto record = entry_reader(element, dir.path())) records.push_back(std::move(*record));
  return records;
}

// The media form ("media": either shape) and the cover form ("cover").
std::vector<MediaAssetRecord> read_media_catalog_file(const HeldFolder& media_dir);
std::vector<MediaAssetRecord> read_media_catalog_file(const std::filesystem::path& media_dir);
std::vector<CoverAssetRecord> read_cover_catalog_file(const HeldFolder& cover_dir);
std::vector<CoverAssetRecord> read_cover_catalog_file(const std::filesystem::path& cover_dir);

}  // namespace zarvo
