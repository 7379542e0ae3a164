// The pages of a rich post's page plan and the master page files of its
// package, as the package state lists them with their files and times.
#pragma once

#include <time.h>

#include <cstdint>

#include <filesystem>
#include <optional>

#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// A page's file as a caller that has just written or checked it saw it: a
// regular file, modified then. `entry`, when given, is the page's whole entry
// as an answer gave it for the same page at the same position while its file
// stood as it stands now, taken as it is.
struct RichpostSeenPageFile {
  std::string id;  // the page's id
  std::filesystem::path file;
  timespec modified{};
  const Json* entry = nullptr;
};
// A page file's modification time as its entry gives it ("updatedAt").
std::optional<int64_t> richpost_page_modified_ms(const timespec& modified);
// None for a page without a non-blank text id; n counts every page. `seen`,
// when it is the page's own file, stands for looking at the file, which is
// otherwise looked at beneath the package folder held (`package`): a link in
// its place is no page file. The entry's paths are shown beneath
// `package_dir`.
std::optional<Json> richpost_page_entry(const std::filesystem::path& package_dir, const HeldFolder& package, size_t n,
                                        const Json& page, const RichpostSeenPageFile* seen = nullptr);
// None unless the entry (as listed beneath the held folder) is a regular
// file named "<id>.master.html".
std::optional<Json> richpost_master_entry(const std::filesystem::path& package_dir, const HeldFolder& package,
                                          const FolderEntry& entry);
// The master entries of the package's "masters" folder, listed beneath the
// package folder held, sorted by id: a link there is left out.
Json list_package_masters(const std::filesystem::path& package_dir, const HeldFolder& package);

}  // namespace zarvo
