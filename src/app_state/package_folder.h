// A manuscript package's folder as its writers use it: opened once beneath
// the manuscripts root with no link followed, every file of the package read
// and written through that descriptor's own name, the package's path kept
// only for the answers and the locks. A folder above the package exchanged
// for a link while a writer works leads nowhere else.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;
struct ManuscriptPlace;

struct PackageFolder {
  // The package folder itself.
  OwnedFd folder;
  // Where it lies by name: what the answers carry and the locks take, never
  // opened.
  std::filesystem::path path;
  // The opened folder's own name ("/proc/self/fd/<n>"): what every read and
  // write of a package file goes through.
  std::filesystem::path opened;
};

// The package folder held (its descriptor shared, known by its path): what a
// writer makes, writes and replaces its files beneath, no link followed on
// the way.
HeldFolder held_package(const PackageFolder& package);

// The package at `path`, opened as `folder`.
PackageFolder package_folder(OwnedFd folder, std::filesystem::path path);

// `answer` with every path and file address beneath the opened folder's name
// given by the package's path instead, as the answers always named it.
Json named_by_package_path(Json answer, const PackageFolder& package);

// The folder the place names as a package folder: NotFound when missing,
// InvalidInput when another file, the manuscripts refusal when a link.
Result<PackageFolder> open_place_package(const ManuscriptPlace& place);
// The same for the manuscript `relative` names beneath the manuscripts root.
Result<PackageFolder> open_manuscript_package(AppState& state, std::string_view relative);

}  // namespace zarvo
