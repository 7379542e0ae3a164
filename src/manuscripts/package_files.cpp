// The small readers of package files.
#include "manuscripts/package_files.h"

#include <system_error>

#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/package_json.h"
#include "manuscripts/package_state.h"
#include "manuscripts/richpost_held_folders.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxManuscriptBytes = uint64_t{64} << 20;

bool ends_with_text(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::optional<std::string> recognised_package_kind(const fs::path& folder) {
  auto kind = read_package_kind(folder);
  if (kind && (*kind == "post" || *kind == "article")) return kind;
  return std::nullopt;
}

void upsert_variant_target(Json& bindings, std::string_view platform, std::string_view variant_path) {
  if (!bindings.is_object()) bindings = default_package_bindings();
  Json& targets = bindings["targets"];
  if (!targets.is_array()) targets = Json::array();
  for (Json& target : targets) {
    if (!target.is_object()) continue;
    auto name = text_member(target, "platform");
    if (!name || *name != platform) continue;
    target["variantPath"] = std::string(variant_path);
    if (!target.contains("status")) target["status"] = "draft";
    return;
  }
  targets.push_back(
      Json{{"platform", std::string(platform)}, {"status", "draft"}, {"variantPath", std::string(variant_path)}});
}

std::optional<std::string> asset_path_text(const Json& asset) {
  if (!asset.is_object()) return std::nullopt;
  for (const char* key : {"absolutePath", "mediaPath", "previewUrl", "relativePath", "src"}) {
    auto text = text_member(asset, key);
    if (text && !is_blank(*text)) return trim_text(*text);
  }
  return std::nullopt;
}

std::string media_kind_of(const std::optional<std::string>& mime_type, const std::optional<std::string>& path) {
  if (mime_type) {
    std::string mime = text_ascii_lower(trim_view(*mime_type));
    if (mime.size() >= 6) {
      if (mime.starts_with("video/")) return "video";
      if (mime.starts_with("audio/")) return "audio";
      if (mime.starts_with("image/")) return "image";
    }
  }
  if (path) {
    std::string name = text_ascii_lower(trim_view(*path));
    if (name.size() >= 4) {
      struct Ending {
        std::string_view ending;
        const char* kind;
      };
      static constexpr Ending kEndings[] = {
          {".mp4", "video"},  {".mov", "video"}, {".webm", "video"}, {".m4v", "video"},  {".mkv", "video"},
          {".mp3", "audio"},  {".wav", "audio"}, {".m4a", "audio"},  {".aac", "audio"},  {".ogg", "audio"},
          {".flac", "audio"}, {".png", "image"}, {".jpg", "image"},  {".jpeg", "image"}, {".webp", "image"},
          {".gif", "image"},  {".bmp", "image"}, {".svg", "image"},
      };
      for (const Ending& e : kEndings) {
        if (ends_with_text(name, e.ending)) return e.kind;
      }
    }
  }
  return "video";
}

void push_unique_trimmed(std::vector<std::string>& list, const std::optional<std::string>& text) {
  if (!text) return;
  std::string trimmed = trim_text(*text);
  if (trimmed.empty()) return;
  for (const std::string& have : list) {
    if (have == trimmed) return;
  }
  list.push_back(std::move(trimmed));
}

std::map<std::string, Json> index_assets_by_id(const Json& project) {
  std::map<std::string, Json> index;
  const Json* assets = find_member(project, "assets");
  if (assets == nullptr || !assets->is_array()) return index;
  for (const Json& asset : *assets) {
    if (auto id = text_member(asset, "id")) index[*id] = asset;
  }
  return index;
}

Json theme_master_entries(const fs::path& package_dir, const HeldFolder& themes, std::string_view theme_id,
                          const std::vector<std::string>& names) {
  Json entries = Json::array();
  for (const std::string& name : names) {
    fs::path file = richpost_theme_master_path(package_dir, theme_id, name);
    std::optional<fs::path> inner = themes.held() ? name_beneath(themes.path(), file) : std::nullopt;
    std::optional<struct stat> info = inner ? themes.entry(*inner) : std::nullopt;
    // A link in a master's place is no master file.
    bool present = info && !S_ISLNK(info->st_mode);
    auto updated = present ? modified_time_ms(info->st_mtim) : std::nullopt;
    std::string text = package_path_text(file);
    entries.push_back(Json{{"file", present ? Json(text) : Json(nullptr)},
                           {"fileUrl", present ? Json(path_to_file_url(text)) : Json(nullptr)},
                           {"id", name},
                           {"updatedAt", updated ? Json(*updated) : Json(nullptr)}});
  }
  return entries;
}

Json editor_asset_from_entry(const Json& entry) { return editor_asset_from_entry(entry, default_package_id("asset")); }

Json editor_asset_from_entry(const Json& entry, const std::string& default_id) {
  std::string src;
  for (const char* key : {"absolutePath", "mediaPath", "relativePath"}) {
    if (auto text = text_member(entry, key)) {
      src = *text;
      break;
    }
  }
  auto mime = text_member(entry, "mimeType");
  Json metadata = {
      {"absolutePath", member_or(entry, "absolutePath", nullptr)},
      {"boundManuscriptPath", member_or(entry, "boundManuscriptPath", nullptr)},
      {"exists", member_or(entry, "exists", true)},
      {"previewUrl", member_or(entry, "previewUrl", nullptr)},
      {"relativePath", member_or(entry, "relativePath", nullptr)},
  };
  return Json{{"durationMs", nullptr},
              {"id", member_or(entry, "assetId", default_id)},
              {"kind", media_kind_of(mime, src)},
              {"metadata", std::move(metadata)},
              {"mimeType", mime ? Json(*mime) : Json(nullptr)},
              {"src", src},
              {"title", member_or(entry, "title", "素材")}};
}

Json pending_script_approval(std::string_view source) {
  return Json{{"confirmedAt", nullptr},
              {"lastScriptUpdateAt", nullptr},
              {"lastScriptUpdateSource", is_blank(source) ? Json(nullptr) : Json(std::string(source))},
              {"status", "pending"}};
}

std::optional<std::string> read_package_file_text(const fs::path& package_dir, const fs::path& file) {
  std::optional<fs::path> inner = name_beneath(package_dir, file);
  if (!inner) return std::nullopt;
  Result<HeldFolder> package = held_package_folder(package_dir);
  if (!package.ok()) return std::nullopt;
  Result<std::optional<std::string>> text = package->read_file(*inner, kMaxManuscriptBytes);
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return std::nullopt;
  return std::move(**text);
}

std::optional<std::string> read_package_entry_text(const fs::path& package_dir, const Json& manifest) {
  return read_package_file_text(package_dir, package_entry_path(package_dir, &manifest));
}

Json read_package_script_state(const fs::path& package_dir, const Json& manifest) {
  const Json* approval = find_pointer(manifest, "/videoAi/scriptApproval");
  return Json{{"approval", approval ? *approval : pending_script_approval("")},
              {"body", read_package_entry_text(package_dir, manifest).value_or("")}};
}

Result<Json> read_held_package_manifest(const HeldFolder& package) {
  Result<std::optional<std::string>> text = package.read_file("manifest.json", kMaxManuscriptBytes);
  if (failed_with(text, ErrorKind::Refused)) return std::move(text).take_error();
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return Json::object();
  return parse_json_value(**text).value_or(Json::object());
}

Result<std::string> read_held_package_entry(const HeldFolder& package, const Json& manifest) {
  Result<std::optional<std::string>> text = package.read_file(package_entry_path({}, &manifest), kMaxManuscriptBytes);
  if (failed_with(text, ErrorKind::Refused)) return std::move(text).take_error();
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return std::string();
  return std::move(**text);
}

}  // namespace zarvo

namespace zarvo {

Result<std::optional<Json>> read_existing_package_json(const std::filesystem::path& path) {
  std::string name = package_path_text(path.filename());
  Result<HeldFolder> package = held_package_folder(path.parent_path());
  if (failed_with(package, ErrorKind::NotFound)) return std::optional<Json>();
  if (!package.ok()) return Error{name + " cannot be read: " + package.error(), package.error_kind()};
  // Read beneath the package folder held: a link in the file's place is
  // refused with its reason, so nothing replaces what it stands for.
  Result<std::optional<std::string>> text = package->read_file(path.filename(), kMaxManuscriptBytes);
  if (!text.ok()) return Error{name + " cannot be read: " + text.error(), text.error_kind()};
  if (!*text) return std::optional<Json>();
  auto value = parse_json_value(**text);
  if (!value) return Error{name + " cannot be read: not valid JSON"};
  return std::optional<Json>(std::move(*value));
}

}  // namespace zarvo
