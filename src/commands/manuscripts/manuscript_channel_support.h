// What the manuscript channels share: the refusal answer, manuscript texts
// read with a size cap, and what they read and write at a manuscript place.
// Payload texts are read with json_non_empty_string.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/manuscript_place.h"
#include "app_state/package_folder.h"
#include "core/result.h"
#include "helpers/owned_fd.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr uint64_t kMaxManuscriptReadBytes = uint64_t{64} << 20;

// {"success": false, "error": text}
Json manuscript_refusal(std::string_view text);

// What the channels read and write at a manuscript place
// (`app_state/manuscript_place.h`), relative to the folder that holds it.
// Whether anything (a link included) is there.
bool place_present(const ManuscriptPlace& place);
// Whether a folder (never a link) is there.
bool place_is_folder(const ManuscriptPlace& place);
// A manuscript package there: its folder, opened beneath its parent, held
// in `held`, and the name that leads to it while held (for the package
// readers, which take a path); none when no package is there.
std::optional<std::filesystem::path> place_package_folder(const ManuscriptPlace& place, OwnedFd& held);
// The same package held, known by the place's path: what its files are read
// beneath, one part at a time with no link followed.
std::optional<HeldFolder> place_held_package(const ManuscriptPlace& place);
// The package's JSON file `inner` (its "bindings.json") read beneath the
// package held, bounded and without blocking: `fallback` when it is missing,
// no UTF-8 or no JSON; a link in its place, or another kind of file, refused
// with its reason, so a writer never takes what it leads to for the
// package's own.
Result<Json> read_held_package_json(const HeldFolder& package, const std::filesystem::path& inner, Json fallback);
// The same for a file a writer changes and writes back (the manifest): none
// when it is missing, an error naming it when it is no UTF-8 JSON, so what
// cannot be read is never written over.
Result<std::optional<Json>> read_existing_held_package_json(const HeldFolder& package,
                                                            const std::filesystem::path& inner);
// The package `relative` names, opened beneath the manuscripts root; none
// where no folder holding a manifest is there. A name outside the root or a
// link on the way fails with the manuscripts refusal.
Result<std::optional<PackageFolder>> open_named_package(AppState& state, std::string_view relative);

// The regular file's UTF-8 text there (never through a link), at most
// 64 MiB; an error where it is missing, no regular file or no UTF-8.
Result<std::string> read_place_text(const ManuscriptPlace& place);
// `text` written there through a temporary beside it in the same folder.
Status write_place_text(const ManuscriptPlace& place, std::string_view text);

}  // namespace zarvo
