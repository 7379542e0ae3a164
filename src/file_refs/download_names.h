// Names and places of downloaded and exported files: the safe file name of a
// wished name, numbered free names ("a.png", "a-2.png", …) taken by a rename
// that never replaces, so nothing is overwritten, unique archive entry
// names, and the download folder.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// The wished name's last path component, trimmed, with characters no file
// name may hold turned into "_" and dots and blanks stripped at both ends;
// the fallback (unchanged) when nothing is left.
std::string safe_download_name(std::string_view wished, std::string_view fallback);

// "<stem>-<n>.<extension>", or "<stem>-<n>" without an extension.
std::string numbered_name(std::string_view name, unsigned n, std::string_view stem_fallback);

// A name not yet in `used` (the name, else its numbered forms from 2), added.
std::string unique_zip_entry_name(const std::string& name, std::set<std::string>& used);

// True for "zip" in any ASCII case.
bool is_zip_extension(std::string_view extension);

// A download's file, written under a part name of its folder
// (`download_part_in`) and given its free name only once whole
// (`place_download_part`): no cut-off copy ever stands under a name the
// person sees. The descriptor is the caller's to close.
struct CreatedFile {
  std::filesystem::path path;
  int fd = -1;
};
Result<CreatedFile> create_download_part(const std::filesystem::path& folder);
// Gives the part `name`, else its numbered forms from 2 on, never replacing
// what is there; answers the path it took.
Result<std::filesystem::path> place_download_part(const std::filesystem::path& part, const std::string& name);

// The user's download folder from "user-dirs.dirs"; none when unset.
std::optional<std::filesystem::path> user_download_dir();
// Where the window's downloads land: the user's download folder, else the
// home's "Downloads", made (mode 0700) when missing; the reason when it
// cannot be. Never the workspace, where a file the window let in from
// outside would become the agent's to read.
Result<std::filesystem::path> download_folder();

}  // namespace zarvo
