// Shared pieces of the manuscript channels.
#include "commands/manuscripts/manuscript_channel_support.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/atomic_file.h"
#include "helpers/folder_beneath.h"
#include "helpers/manuscript_paths.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

Json manuscript_refusal(std::string_view text) { return Json{{"error", std::string(text)}, {"success", false}}; }


bool place_present(const ManuscriptPlace& place) {
  return place.name.empty() || entry_beneath(place.parent.fd, place.name).has_value();
}

bool place_is_folder(const ManuscriptPlace& place) {
  if (place.name.empty()) return true;
  auto info = entry_beneath(place.parent.fd, place.name);
  return info && S_ISDIR(info->st_mode);
}

std::optional<std::filesystem::path> place_package_folder(const ManuscriptPlace& place, OwnedFd& held) {
  if (!place_is_folder(place)) return std::nullopt;
  auto folder = open_place_folder(place);
  if (!folder.ok()) return std::nullopt;
  held = std::move(folder).value();
  std::filesystem::path name = opened_descriptor_name(held.fd);
  if (!has_package_manifest(name)) return std::nullopt;
  return name;
}

std::optional<HeldFolder> place_held_package(const ManuscriptPlace& place) {
  OwnedFd held;
  if (!place_package_folder(place, held)) return std::nullopt;
  return HeldFolder::adopt(std::move(held), place.path);
}

Result<Json> read_held_package_json(const HeldFolder& package, const std::filesystem::path& inner, Json fallback) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> text, package.read_file(inner, kMaxManuscriptReadBytes));
  if (!text || !is_valid_utf8(*text)) return fallback;
  std::optional<Json> value = parse_json_value(*text);
  return value ? std::move(*value) : std::move(fallback);
}

Result<std::optional<Json>> read_existing_held_package_json(const HeldFolder& package,
                                                            const std::filesystem::path& inner) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> text, package.read_file(inner, kMaxManuscriptReadBytes));
  if (!text) return std::optional<Json>();
  std::optional<Json> value = is_valid_utf8(*text) ? parse_json_value(*text) : std::nullopt;
  if (!value) return Error{inner.generic_string() + " cannot be read: not valid JSON"};
  return value;
}

Result<std::optional<PackageFolder>> open_named_package(AppState& state, std::string_view relative) {
  auto missing = [](ErrorKind kind) { return kind == ErrorKind::NotFound || kind == ErrorKind::InvalidInput; };
  auto package = open_manuscript_package(state, relative);
  if (!package.ok()) {
    if (missing(package.error_kind())) return std::optional<PackageFolder>();
    return std::move(package).take_error();
  }
  if (!has_package_manifest(package->opened)) return std::optional<PackageFolder>();
  return std::optional<PackageFolder>(std::move(package).value());
}

Result<std::string> read_place_text(const ManuscriptPlace& place) {
  if (place.name.empty()) return Error{"不是普通文件"};
  ZARVO_TRY_ASSIGN(std::optional<std::string> text,
                   read_file_beneath(place.parent.fd, place.name, kMaxManuscriptReadBytes));
  if (!text) return Error{"稿件不存在", ErrorKind::NotFound};
  if (!is_valid_utf8(*text)) return Error{"stream did not contain valid UTF-8"};
  return std::move(*text);
}

Status write_place_text(const ManuscriptPlace& place, std::string_view text) {
  if (place.name.empty()) return Error{"不能写入稿件根目录"};
  return write_file_beneath(place.parent.fd, place.name, temporary_path_beside(place.path).filename().string(), text);
}

}  // namespace zarvo
