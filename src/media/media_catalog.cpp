// The media catalog file, asset paths and the digest lookup.
#include "media/media_catalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/file_identity.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "helpers/file_digest_cache.h"
#include "helpers/held_file_digest.h"
#include "helpers/held_folder.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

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
  // The catalog is read, moved aside and written beneath the media folder
  // held: a link in its place is refused, or replaced, never followed.
  ZARVO_TRY_ASSIGN(HeldFolder media, held_workspace_folder(state, "media"));
  constexpr std::string_view kName = "catalog.json";
  const fs::path file = media.shown(kName);
  HeldCatalogs& catalogs = held_catalogs();
  std::lock_guard turn(catalogs.write_turn);

  auto identity_now = [&]() -> std::optional<FileIdentity> {
    std::optional<struct stat> info = media.entry(kName);
    if (!info || !S_ISREG(info->st_mode)) return std::nullopt;
    return FileIdentity{info->st_dev, info->st_ino, info->st_size, info->st_mtim};
  };
  HeldCatalog* held = find_held(catalogs, file);
  if (held && held->identity != identity_now()) {
    forget_held(catalogs, file);
    held = nullptr;
  }
  if (!held && media.entry(kName)) {
    // A catalog this writer cannot read back is kept, never silently replaced.
    auto text = media.read_file(kName, kMaxReadFileBytes);
    if (!text.ok() && text.error_kind() == ErrorKind::Refused) return std::move(text).take_error();
    if (!text.ok() || !*text || !parse_json_value(**text))
      ZARVO_TRY_STATUS(media.rename(kName, std::string(kName) + ".corrupt-" + std::to_string(now_millis())));
  }
  // What was held is taken out: a write that fails leaves nothing held.
  HeldCatalog next = held ? std::move(*held) : HeldCatalog{};
  forget_held(catalogs, file);

  // Under the store lock only the records that differ from the held ones at
  // their place are copied; the others keep their written texts.
  ZARVO_TRY_ASSIGN(std::vector<size_t> changed, with_store(state, [&](const AppStore& store) {
                     const auto& assets = store_list<MediaAssetRecord>(store);
                     const size_t kept = std::min(next.records.size(), assets.size());
                     std::vector<size_t> differ;
                     next.records.resize(assets.size());
                     for (size_t i = 0; i < assets.size(); ++i) {
                       if (i < kept && next.records[i] == assets[i]) continue;
                       next.records[i] = assets[i];
                       differ.push_back(i);
                     }
                     return differ;
                   }));
  next.texts.resize(next.records.size());
  for (size_t i : changed) next.texts[i] = asset_element_text(next.records[i]);

  std::vector<std::string_view> pieces;
  pieces.reserve(next.texts.size() * 2 + 3);
  pieces.push_back(kCatalogHead);
  for (size_t i = 0; i < next.texts.size(); ++i) {
    pieces.push_back(i == 0 ? kFirstAsset : kBetweenAssets);
    pieces.push_back(next.texts[i]);
  }
  pieces.push_back(next.texts.empty() ? std::string_view("]") : kAfterLastAsset);
  pieces.push_back(kCatalogTail);
  std::string whole;
  for (std::string_view piece : pieces) whole += piece;
  ZARVO_TRY_STATUS(media.write_file(kName, whole));
  if (auto identity = identity_now()) {
    next.identity = *identity;
    hold(catalogs, file, std::move(next));
  }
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

// Whether a regular file lies at the absolute `path` with no link on any
// part of it: a record's paths are the agent's to write, and a link there
// leads to no file of the library.
bool plain_file_at(const fs::path& path) {
  if (!path.is_absolute() || !path.has_filename()) return false;
  auto folder = HeldFolder::open_real(path.parent_path());
  return folder.ok() && folder->is_file(path.filename());
}

// Whether the asset's file is present: absolutePath when set, else the
// media folder joined with relativePath.
bool stored_asset_file_present(const MediaAssetRecord& asset, const fs::path& media_dir) {
  if (asset.absolute_path && plain_file_at(fs::path(*asset.absolute_path))) return true;
  return asset.relative_path && plain_file_at(media_dir / fs::path(*asset.relative_path));
}

}  // namespace

Result<std::optional<MediaAssetRecord>> find_media_asset_by_stored_hash(const AppState& state, std::string_view digest,
                                                                        const fs::path& media_dir) {
  return with_store(state, [&](const AppStore& store) -> std::optional<MediaAssetRecord> {
    for (const MediaAssetRecord& asset : store_list<MediaAssetRecord>(store)) {
      if (!asset.exists || asset.content_hash != digest) continue;
      if (stored_asset_file_present(asset, media_dir)) return asset;
    }
    return std::nullopt;
  });
}

namespace {

// Where the digest lookup's second step finds an asset's file, read under
// the store lock as plain texts: the record's place in the list, its id and
// its two paths.
struct AssetFilePaths {
  size_t index = 0;
  std::string id;
  std::optional<std::string> absolute;
  std::optional<std::string> relative;
};

// What lies at the absolute `path` with no link on any part of it: a link
// there is nothing, and only a regular file is read for its digest.
PathDigest plain_file_sha256(const fs::path& path) {
  PathDigest out;
  if (!path.is_absolute() || !path.has_filename()) return out;
  auto folder = HeldFolder::open_real(path.parent_path());
  if (!folder.ok()) return out;
  const std::optional<struct stat> info = folder->entry(path.filename());
  out.present = info && !S_ISLNK(info->st_mode);
  if (!out.present || !S_ISREG(info->st_mode)) return out;
  if (auto digest = sha256_held_file_hex(*folder, path.filename()); digest.ok()) out.digest = std::move(*digest);
  return out;
}

// The digest of the asset's file: the file at absolutePath when anything is
// there, else the one at the media folder joined with relativePath.
std::optional<std::string> asset_file_digest(const AssetFilePaths& paths, const fs::path& media_dir) {
  if (paths.absolute) {
    PathDigest found = plain_file_sha256(fs::path(*paths.absolute));
    if (found.present) return std::move(found.digest);
  }
  if (paths.relative) return plain_file_sha256(media_dir / fs::path(*paths.relative)).digest;
  return std::nullopt;
}

// The first place from `from` on whose file has the wanted digest. A large
// list is walked by a few threads at once, each over its own stretch, since
// most of the walk is waiting for the file system; a stretch stops once a
// match before it is known, and the earliest match wins as in a walk in order.
std::optional<size_t> first_file_with_digest(const std::vector<AssetFilePaths>& files, size_t from,
                                             const fs::path& media_dir, const std::string& wanted) {
  const size_t count = files.size() > from ? files.size() - from : 0;
  std::atomic<size_t> found{files.size()};
  auto walk = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end && i < found.load(); ++i) {
      auto digest = asset_file_digest(files[i], media_dir);
      if (!digest || *digest != wanted) continue;
      size_t seen = found.load();
      while (i < seen && !found.compare_exchange_weak(seen, i)) {
      }
      return;
    }
  };
  constexpr size_t kPerThread = 256;
  const size_t threads = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()),
                                           std::max<size_t>(1, (count + kPerThread - 1) / kPerThread)});
  const size_t per = (count + threads - 1) / std::max<size_t>(threads, 1);
  {
    std::vector<std::jthread> workers;
    for (size_t t = 1; t < threads; ++t)
      workers.emplace_back([&, t] { walk(from + t * per, std::min(files.size(), from + (t + 1) * per)); });
    walk(from, std::min(files.size(), from + per));
  }
  if (found.load() == files.size()) return std::nullopt;
  return found.load();
}

}  // namespace

Result<std::optional<MediaAssetRecord>> resolve_media_asset(AppState& state, std::string_view digest) {
  std::string wanted = trim_text(digest);
  if (wanted.empty()) return std::optional<MediaAssetRecord>{};
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  ZARVO_TRY_ASSIGN(auto stored, find_media_asset_by_stored_hash(state, wanted, media_dir));
  if (stored) return stored;
  ZARVO_TRY_ASSIGN(std::vector<AssetFilePaths> files, with_store(state, [&](const AppStore& store) {
                     const auto& assets = store_list<MediaAssetRecord>(store);
                     std::vector<AssetFilePaths> paths(assets.size());
                     for (size_t i = 0; i < assets.size(); ++i)
                       paths[i] = AssetFilePaths{i, assets[i].id, assets[i].absolute_path, assets[i].relative_path};
                     return paths;
                   }));
  std::optional<size_t> index;
  for (size_t from = 0; (index = first_file_with_digest(files, from, media_dir, wanted)); from = *index + 1) {
    const AssetFilePaths& paths = files[*index];
    // The record as it stands now: at its place, else the first with its id.
    ZARVO_TRY_ASSIGN(auto asset, with_store(state, [&](const AppStore& store) -> std::optional<MediaAssetRecord> {
                       const auto& assets = store_list<MediaAssetRecord>(store);
                       if (paths.index < assets.size() && assets[paths.index].id == paths.id)
                         return assets[paths.index];
                       for (const MediaAssetRecord& asset : assets)
                         if (asset.id == paths.id) return asset;
                       return std::nullopt;
                     }));
    if (asset) return asset;
  }
  return std::optional<MediaAssetRecord>{};
}

}  // namespace zarvo
