// Whether a path lies inside a folder once links are resolved: the test that
// keeps writes, removals and reads of a folder's files inside that folder.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace zarvo {

// True when `path`, by real path (links resolved, missing tail kept as
// written), lies strictly inside `folder`: the folder itself does not count.
bool lies_strictly_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// True when the real path `inner` is `outer` or lies below it; both are real
// paths already (absolute, links resolved), compared as text.
bool real_path_lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// `path` with "." and ".." folded away by its text alone (links not
// followed); a ".." above the root of an absolute path is dropped.
std::string normalize_path_lexically(const std::string& path);

// Whether `path` is `root` or lies below it, both folded as above.
bool path_within_root(const std::string& path, const std::string& root);

// Whether `path`, lexically or by its real path, lies inside one of `folders`
// (each also by its real path); a relative path or folder never does.
bool path_inside_any(const std::string& path, const std::vector<std::string>& folders);

// The kernel's views of processes, the system and devices: never read as a
// user's files.
inline constexpr std::array<const char*, 3> kKernelViewFolders = {"/proc", "/sys", "/dev"};

// True when the real path is one of the kernel's views or lies in one.
bool lies_in_kernel_views(const std::filesystem::path& real);

}  // namespace zarvo
