// The pages of a rich post's page plan and the master page files of its
// package, as the package state lists them with their files and times.
#pragma once

#include <filesystem>
#include <optional>

#include "json/json_write.h"

namespace zarvo {

// None for a page without a non-blank text id; n counts every page.
std::optional<Json> richpost_page_entry(const std::filesystem::path& package_dir, size_t n, const Json& page);
// None unless the entry is a regular file named "<id>.master.html".
std::optional<Json> richpost_master_entry(const std::filesystem::path& package_dir,
                                          const std::filesystem::directory_entry& entry);
// The master entries of the package's "masters" folder, sorted by id.
Json list_package_masters(const std::filesystem::path& package_dir);

}  // namespace zarvo
