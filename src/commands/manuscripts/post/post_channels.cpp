// The post binding and variant channels. Each read, change and write of
// "bindings.json" and of the manifest runs under that file's lock, so two
// saves of one package never lose a target.
#include "commands/manuscripts/post/post_channels.h"

#include "app_state/workspace.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"
#include "manuscripts/package_state.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPathRequired = "filePath is required";

std::optional<std::string> post_path(const Json& payload) { return first_payload_text(payload, {"filePath", "path"}); }

// The package's files are read beneath its folder held, one part at a time
// with no link followed: a link in place of the manifest or the bindings is
// refused with its reason, and a save never takes what it leads to for the
// package's own.
Status require_post_package(const HeldFolder& folder) {
  ZARVO_TRY_ASSIGN(Json manifest, read_held_package_manifest(folder));
  const Json* kind = find_member(manifest, "kind");
  if (kind == nullptr) kind = find_member(manifest, "packageKind");
  if (kind == nullptr || !kind->is_string() || kind->get_ref<const std::string&>() != "post") {
    return Error{"Only post packages are supported"};
  }
  return ok_status();
}

Result<Json> read_post_bindings(const PackageFolder& package) {
  return read_held_package_json(held_package(package), "bindings.json", default_package_bindings());
}

// Writes the bindings, then stamps the manifest; the caller holds the
// bindings' lock.
Result<Json> save_post_bindings(const PackageFolder& package, const Json& bindings) {
  const HeldFolder held_folder = held_package(package);
  ZARVO_TRY_STATUS(write_package_json_file(held_folder, "bindings.json", bindings));
  auto held = lock_path(package.path / "manifest.json");
  ZARVO_TRY_ASSIGN(std::optional<Json> manifest, read_existing_held_package_json(held_folder, "manifest.json"));
  if (manifest && manifest->is_object()) {
    (*manifest)["updatedAt"] = package_clock_ms();
    ZARVO_TRY_STATUS(write_package_json_file(held_folder, "manifest.json", *manifest));
  }
  return bindings;
}

// The post package `path` names, opened beneath the manuscripts root.
Result<PackageFolder> post_folder(AppState& state, const std::string& path) {
  ZARVO_TRY_ASSIGN(std::optional<PackageFolder> package, open_named_package(state, path));
  if (!package) return Error{"Not a manuscript package"};
  ZARVO_TRY_STATUS(require_post_package(held_package(*package)));
  return std::move(*package);
}

}  // namespace

Result<std::string> normalize_platform_key(const std::optional<std::string>& platform) {
  std::string text = text_ascii_lower(trim_view(platform.value_or("")));
  std::string key;
  bool separator = false;
  for (size_t pos = 0; pos < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t len = text_char_length_at(text, pos);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      key += static_cast<char>(c);
      separator = false;
    } else if (!separator) {
      key += '-';
      separator = true;
    }
    pos += len;
  }
  size_t first = key.find_first_not_of('-');
  if (first == std::string::npos) return Error{"platform is required"};
  return key.substr(first, key.find_last_not_of('-') - first + 1);
}

Result<Json> manuscripts_get_post_bindings(AppState& state, const Json& payload) {
  auto path = post_path(payload);
  if (!path) path = json_self_text(payload);
  if (!path) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(PackageFolder package, post_folder(state, *path));
  ZARVO_TRY_ASSIGN(Json bindings, read_post_bindings(package));
  return Json{{"bindings", std::move(bindings)}, {"success", true}};
}

Result<Json> manuscripts_update_post_bindings(AppState& state, const Json& payload) {
  auto path = post_path(payload);
  if (!path) return manuscript_refusal(kPathRequired);
  const Json* given = find_member(payload, "bindings");
  Json bindings = given ? *given : default_package_bindings();
  if (!bindings.is_object()) return manuscript_refusal("bindings must be an object");
  ZARVO_TRY_ASSIGN(PackageFolder package, post_folder(state, *path));
  Json saved;
  {
    auto held = lock_path(package.path / "bindings.json");
    ZARVO_TRY_ASSIGN(saved, save_post_bindings(package, bindings));
  }
  ZARVO_TRY_ASSIGN(Json package_state, read_manuscript_package_state(package.opened));
  return Json{{"bindings", std::move(saved)},
              {"state", named_by_package_path(std::move(package_state), package)},
              {"success", true}};
}

Result<Json> manuscripts_read_post_variant(AppState& state, const Json& payload) {
  auto path = post_path(payload);
  ZARVO_TRY_ASSIGN(std::string key, normalize_platform_key(json_non_empty_string(payload, "platform")));
  if (!path) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(PackageFolder package, post_folder(state, *path));
  std::string variant_path = "variants/" + key + ".md";
  ZARVO_TRY_ASSIGN(std::optional<std::string> text,
                   held_package(package).read_file(variant_path, kMaxManuscriptReadBytes));
  std::string content = text && is_valid_utf8(*text) ? std::move(*text) : std::string();
  return Json{{"content", std::move(content)}, {"platform", key}, {"success", true}, {"variantPath", variant_path}};
}

Result<Json> manuscripts_save_post_variant(AppState& state, const Json& payload) {
  auto path = post_path(payload);
  ZARVO_TRY_ASSIGN(std::string key, normalize_platform_key(json_non_empty_string(payload, "platform")));
  std::string content = json_non_empty_string(payload, "content").value_or("");
  if (!path) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(PackageFolder package, post_folder(state, *path));
  const fs::path& folder = package.opened;
  std::string variant_path = "variants/" + key + ".md";
  Json saved;
  {
    auto held = lock_path(package.path / "bindings.json");
    ZARVO_TRY_STATUS(write_package_file(held_package(package), variant_path, content));
    ZARVO_TRY_ASSIGN(Json bindings, read_post_bindings(package));
    upsert_variant_target(bindings, key, variant_path);
    ZARVO_TRY_ASSIGN(saved, save_post_bindings(package, bindings));
  }
  ZARVO_TRY_ASSIGN(Json package_state, read_manuscript_package_state(folder));
  return Json{{"bindings", std::move(saved)},
              {"platform", key},
              {"state", named_by_package_path(std::move(package_state), package)},
              {"success", true},
              {"variantPath", variant_path}};
}

}  // namespace zarvo
