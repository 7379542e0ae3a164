// The media catalog file, asset paths and the digest lookup.
#include "media/media_catalog.h"

#include <sys/stat.h>

#include <mutex>
#include <span>
#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/file_identity.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "host_impl/file_digest_cache.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<std::vector<MediaAssetRecord>> snapshot_media_assets(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<MediaAssetRecord>(store); });
}

Status add_media_asset(AppState& state, const std::vector<MediaAssetRecord>& assets) {
  auto added = change_store(state, [&](AppStore& store) {
    auto& list = store_list<MediaAssetRecord>(store);
    list.insert(list.end(), assets.begin(), assets.end());
    return true;
  });
  if (!added.ok()) return std::move(added).take_error();
  return {};
}

namespace {

// The catalog as this process last wrote it: the file's identity then, and
// each record with its text as an element of the written "assets" array. A
// write whose records are unchanged at the front (an import appends) joins
// the kept texts and writes only the new records' texts. The file written by
// anyone else is noticed by its identity and read back before it is replaced.
struct HeldCatalog {
  FileIdentity identity;
  std::vector<MediaAssetRecord> records;
  std::vector<std::string> texts;
};

// A process writes few catalogs (tests make many spaces, one after the
// other); the oldest held one goes first. Writers of one process take turns.
constexpr size_t kHeldCatalogs = 4;

struct HeldCatalogs {
  std::mutex write_turn;
  std::vector<std::pair<fs::path, HeldCatalog>> held;
};

HeldCatalogs& held_catalogs() {
  static auto* catalogs = new HeldCatalogs;
  return *catalogs;
}

HeldCatalog* find_held(HeldCatalogs& catalogs, const fs::path& file) {
  for (auto& [path, held] : catalogs.held)
    if (path == file) return &held;
  return nullptr;
}

void forget_held(HeldCatalogs& catalogs, const fs::path& file) {
  std::erase_if(catalogs.held, [&](const auto& entry) { return entry.first == file; });
}

void hold(HeldCatalogs& catalogs, const fs::path& file, HeldCatalog catalog) {
  forget_held(catalogs, file);
  catalogs.held.emplace_back(file, std::move(catalog));
  if (catalogs.held.size() > kHeldCatalogs) catalogs.held.erase(catalogs.held.begin());
}

// The layout of save_json_file's pretty form of {"assets": [...], "version": 1}.
constexpr std::string_view kCatalogHead = "{\n  \"assets\": [";
constexpr std::string_view kFirstAsset = "\n    ";
constexpr std::string_view kBetweenAssets = ",\n    ";
constexpr std::string_view kAfterLastAsset = "\n  ]";
constexpr std::string_view kCatalogTail = ",\n  \"version\": 1\n}";

std::string asset_element_text(const MediaAssetRecord& asset) {
  std::string text;
  write_json_pretty(text, record_to_value(asset), 2);
  return text;
}

}  // namespace

Status write_media_catalog(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  const fs::path file = media_dir / "catalog.json";
  HeldCatalogs& catalogs = held_catalogs();
  std::lock_guard turn(catalogs.write_turn);
  ZARVO_TRY_ASSIGN(std::vector<MediaAssetRecord> assets, snapshot_media_assets(state));

  HeldCatalog* held = find_held(catalogs, file);
  if (held && held->identity != regular_file_identity(file)) {
    forget_held(catalogs, file);
    held = nullptr;
  }
  std::error_code ec;
  if (!held && fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec) {
    // A catalog this writer cannot read back is kept, never silently replaced.
    auto text = read_file_text(file);
    if (!text.ok() || !parse_json_value(text.value())) ZARVO_TRY_STATUS(move_aside_corrupt(file));
  }

  std::vector<std::string> texts;
  texts.reserve(assets.size());
  for (size_t i = 0; i < assets.size(); ++i) {
    bool kept = held && i < held->records.size() && held->records[i] == assets[i];
    texts.push_back(kept ? std::move(held->texts[i]) : asset_element_text(assets[i]));
  }
  forget_held(catalogs, file);

  std::vector<std::string_view> pieces;
  pieces.reserve(texts.size() * 2 + 3);
  pieces.push_back(kCatalogHead);
  for (size_t i = 0; i < texts.size(); ++i) {
    pieces.push_back(i == 0 ? kFirstAsset : kBetweenAssets);
    pieces.push_back(texts[i]);
  }
  pieces.push_back(texts.empty() ? std::string_view("]") : kAfterLastAsset);
  pieces.push_back(kCatalogTail);
  ZARVO_TRY_STATUS(ensure_parent_dir(file));
  fs::path temp = file;
  temp += ".tmp";
  ZARVO_TRY_STATUS(write_file_replacing(file, temp, std::span<const std::string_view>(pieces)));
  if (auto identity = regular_file_identity(file))
    hold(catalogs, file, HeldCatalog{*identity, std::move(assets), std::move(texts)});
  return {};
}

std::optional<std::string> relative_to_workspace(const fs::path& root, const fs::path& path) {
  auto part = path.begin();
  for (const fs::path& root_part : root) {
    if (root_part.empty()) continue;  // a trailing separator of the root
    if (part == path.end() || *part != root_part) return std::nullopt;
    ++part;
  }
  std::string rest;
  for (; part != path.end(); ++part) {
    if (!rest.empty()) rest += '/';
    rest += utf8_lossy(part->string());
  }
  return to_forward_slashes(rest);
}

namespace {

// The asset's file: absolutePath when set and present, else the media
// folder joined with relativePath when set (present or not).
std::optional<fs::path> stored_asset_file(const MediaAssetRecord& asset, const fs::path& media_dir,
                                          bool relative_must_exist) {
  std::error_code ec;
  if (asset.absolute_path) {
    fs::path absolute(*asset.absolute_path);
    (void)fs::status(absolute, ec);
    if (!ec) return absolute;
  }
  if (asset.relative_path) {
    fs::path joined = media_dir / fs::path(*asset.relative_path);
    if (!relative_must_exist) return joined;
    (void)fs::status(joined, ec);
    if (!ec) return joined;
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<MediaAssetRecord>> find_media_asset_by_stored_hash(const AppState& state, std::string_view digest,
                                                                        const fs::path& media_dir) {
  return with_store(state, [&](const AppStore& store) -> std::optional<MediaAssetRecord> {
    for (const MediaAssetRecord& asset : store_list<MediaAssetRecord>(store)) {
      if (!asset.exists || asset.content_hash != digest) continue;
      if (stored_asset_file(asset, media_dir, true)) return asset;
    }
    return std::nullopt;
  });
}

namespace {

// Where the digest lookup's second step finds an asset's file, read under
// the store lock: the record's paths, without copying the record.
struct AssetFilePaths {
  std::string id;
  std::optional<fs::path> absolute;
  std::optional<fs::path> relative;
};

// The file's digest when it is a regular file present at the path: the
// remembered one while the file is unchanged, else read. `present` tells
// whether anything could be stat-ed there.
std::optional<std::string> present_file_digest(const fs::path& path, bool& present) {
  struct stat info {};
  present = ::stat(path.c_str(), &info) == 0;
  if (!present || !S_ISREG(info.st_mode)) return std::nullopt;
  FileVersion version{info.st_dev, info.st_ino, info.st_size, static_cast<int64_t>(info.st_mtim.tv_sec),
                      static_cast<int64_t>(info.st_mtim.tv_nsec)};
  if (auto kept = remembered_sha256(version)) return kept;
  auto digest = regular_file_sha256(path);
  if (!digest.ok()) return std::nullopt;
  return std::move(digest).value();
}

// The digest of the asset's file as stored_asset_file(asset, media_dir,
// false) finds it: absolutePath when present, else the joined relativePath.
std::optional<std::string> asset_file_digest(const AssetFilePaths& paths) {
  bool present = false;
  if (paths.absolute) {
    auto digest = present_file_digest(*paths.absolute, present);
    if (present) return digest;
  }
  if (paths.relative) return present_file_digest(*paths.relative, present);
  return std::nullopt;
}

}  // namespace

Result<std::optional<MediaAssetRecord>> resolve_media_asset(AppState& state, std::string_view digest) {
  std::string wanted = trim_text(digest);
  if (wanted.empty()) return std::optional<MediaAssetRecord>{};
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  ZARVO_TRY_ASSIGN(auto stored, find_media_asset_by_stored_hash(state, wanted, media_dir));
  if (stored) return stored;
  ZARVO_TRY_ASSIGN(std::vector<AssetFilePaths> files, with_store(state, [&](const AppStore& store) {
                     std::vector<AssetFilePaths> paths;
                     paths.reserve(store_list<MediaAssetRecord>(store).size());
                     for (const MediaAssetRecord& asset : store_list<MediaAssetRecord>(store)) {
                       AssetFilePaths& entry = paths.emplace_back();
                       entry.id = asset.id;
                       if (asset.absolute_path) entry.absolute = fs::path(*asset.absolute_path);
                       if (asset.relative_path) entry.relative = media_dir / fs::path(*asset.relative_path);
                     }
                     return paths;
                   }));
  for (const AssetFilePaths& paths : files) {
    auto file_digest = asset_file_digest(paths);
    if (!file_digest || *file_digest != wanted) continue;
    ZARVO_TRY_ASSIGN(auto asset, with_store(state, [&](const AppStore& store) -> std::optional<MediaAssetRecord> {
                       for (const MediaAssetRecord& asset : store_list<MediaAssetRecord>(store))
                         if (asset.id == paths.id) return asset;
                       return std::nullopt;
                     }));
    if (asset) return asset;
  }
  return std::optional<MediaAssetRecord>{};
}

}  // namespace zarvo
