// The files of a plugin package: where its root lies in a folder, unpacking a
// ZIP archive and copying a plugin tree. Nothing here runs or follows what it
// copies: archive names are checked before anything is written, entry
// attributes are ignored (every entry becomes a plain 0644 file or a folder),
// links and special files in a folder are refused, and both the unpack and
// the copy stop at the package caps, counted while writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "file_refs/opened_files.h"

namespace zarvo {

inline constexpr uint64_t kMaxPluginPackageEntries = 10000;
inline constexpr uint64_t kMaxPluginPackageBytes = uint64_t{256} << 20;

// Caps on one unpack or copy; tests lower them.
struct PluginPackageCaps {
  uint64_t max_entries = kMaxPluginPackageEntries;
  uint64_t max_bytes = kMaxPluginPackageBytes;
};

// Whether an archive entry's stored name stays inside the folder it is
// unpacked into: no NUL, no root, no drive prefix, "/" and "\" both separate,
// and ".." never climbs above the top.
bool is_enclosed_archive_name(std::string_view name);

// The folder itself when it holds a manifest, else its one direct sub-folder
// (not a link) that does.
Result<std::filesystem::path> find_plugin_root(const std::filesystem::path& folder);

// Unpacks the ZIP archive into "<staging>/extracted" and answers the plugin
// root found there.
Result<std::filesystem::path> extract_plugin_archive(const std::filesystem::path& archive,
                                                     const std::filesystem::path& staging,
                                                     const PluginPackageCaps& caps = {});
// The same of an archive already opened (a file the person picked, opened
// through its door): read through that descriptor, never its name.
Result<std::filesystem::path> extract_plugin_archive(const OpenedFile& archive, const std::filesystem::path& staging,
                                                     const PluginPackageCaps& caps = {});

// Copies the tree of files and folders under `source` into `target`.
Status copy_plugin_tree(const std::filesystem::path& source, const std::filesystem::path& target,
                        const PluginPackageCaps& caps = {});

}  // namespace zarvo
