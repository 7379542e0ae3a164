// Reading the catalog files of a space.
#include "workspace/catalog_files.h"

#include <system_error>

#include "workspace/library_catalog_entries.h"
#include "workspace/media_catalog_entry.h"
#include "workspace/folder_fields.h"
#include "helpers/folder_files.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// The array under `key` in the file `name` beneath the held folder (or the
// file itself when it is an array and `bare` allows that); empty otherwise,
// and for a link at the file's name.
std::vector<Json> catalog_list(const HeldFolder& folder, const char* name, std::string_view key, bool bare) {
  auto value = read_json_beneath(folder, name, kMaxSpaceCatalogBytes);
  if (!value) return {};
  if (bare && value->is_array()) return value->get<std::vector<Json>>();
  const Json* list = first_present_member(*value, {key});
  if (!list || !list->is_array()) return {};
  return list->get<std::vector<Json>>();
}

template <class R>
std::vector<R> read_by_record_reader(const HeldFolder& folder, const char* name, std::string_view key) {
  std::vector<R> records;
  for (const Json& element : catalog_list(folder, name, key, false))
    if (auto record = read_record_value<R>(element); record.ok()) records.push_back(std::move(record).value());
  return records;
}

}  // namespace

std::vector<UserMemoryRecord> read_memories_catalog_file(const HeldFolder& memory_dir) {
  return read_by_record_reader<UserMemoryRecord>(memory_dir, "catalog.json", "memories");
}
std::vector<UserMemoryRecord> read_memories_catalog_file(const fs::path& memory_dir) {
  return read_memories_catalog_file(hold_folder_for_reads(memory_dir));
}

std::vector<MemoryHistoryRecord> read_memory_history_file(const HeldFolder& memory_dir) {
  return read_by_record_reader<MemoryHistoryRecord>(memory_dir, "history.json", "items");
}
std::vector<MemoryHistoryRecord> read_memory_history_file(const fs::path& memory_dir) {
  return read_memory_history_file(hold_folder_for_reads(memory_dir));
}

const char* subjects_catalog_name(const HeldFolder& root) {
  if (root.is_file("assets/catalog.json")) return "assets";
  if (root.is_file("subjects/catalog.json")) return "subjects";
  return "assets";
}
fs::path subjects_catalog_dir(const fs::path& root) {
  return root / subjects_catalog_name(hold_folder_for_reads(root));
}

std::vector<SubjectRecord> read_subjects_catalog_file(const HeldFolder& catalog_dir) {
  std::vector<SubjectRecord> subjects;
  for (const Json& element : catalog_list(catalog_dir, "catalog.json", "subjects", false))
    if (auto subject = parse_catalog_subject(element, catalog_dir.path())) subjects.push_back(std::move(*subject));
  return subjects;
}
std::vector<SubjectRecord> read_subjects_catalog_file(const fs::path& catalog_dir) {
  return read_subjects_catalog_file(hold_folder_for_reads(catalog_dir));
}

std::vector<SubjectCategory> read_categories_file(const HeldFolder& catalog_dir) {
  std::vector<SubjectCategory> categories;
  for (const Json& element : catalog_list(catalog_dir, "categories.json", "categories", false))
    if (auto category = parse_catalog_category(element)) categories.push_back(std::move(*category));
  return categories;
}
std::vector<SubjectCategory> read_categories_file(const fs::path& catalog_dir) {
  return read_categories_file(hold_folder_for_reads(catalog_dir));
}

std::vector<Json> asset_catalog_elements(const HeldFolder& dir, CatalogShape shape) {
  return catalog_list(dir, "catalog.json", "assets", shape == CatalogShape::BareArrayOrAssets);
}
std::vector<Json> asset_catalog_elements(const fs::path& dir, CatalogShape shape) {
  return asset_catalog_elements(hold_folder_for_reads(dir), shape);
}

std::vector<MediaAssetRecord> read_media_catalog_file(const HeldFolder& media_dir) {
  std::vector<MediaAssetRecord> assets;
  for (const Json& element : asset_catalog_elements(media_dir, CatalogShape::BareArrayOrAssets))
    if (auto asset = read_media_catalog_entry(media_dir.path(), element)) assets.push_back(std::move(*asset));
  return assets;
}
std::vector<MediaAssetRecord> read_media_catalog_file(const fs::path& media_dir) {
  return read_media_catalog_file(hold_folder_for_reads(media_dir));
}

std::vector<CoverAssetRecord> read_cover_catalog_file(const HeldFolder& cover_dir) {
  return read_assets_catalog_file<CoverAssetRecord>(cover_dir, cover_asset_from_catalog_entry,
                                                    CatalogShape::AssetsOnly);
}
std::vector<CoverAssetRecord> read_cover_catalog_file(const fs::path& cover_dir) {
  return read_cover_catalog_file(hold_folder_for_reads(cover_dir));
}

}  // namespace zarvo
