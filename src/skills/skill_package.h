// Finding the skills of a repository selection (every "SKILL.md" reached from
// the selected paths) and copying one skill folder under the package limits.
// Nothing is unpacked: names come from folder listings, links are never
// followed into, and only regular files are copied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

inline constexpr size_t kMaxScannedRepositoryFolders = 3000;
inline constexpr size_t kMaxRepositoryScanDepth = 8;
inline constexpr size_t kMaxDiscoveredSkills = 128;
inline constexpr size_t kMaxSkillPackageFiles = 2000;
inline constexpr uint64_t kMaxSkillPackageBytes = 26214400;

struct DiscoveredRepoSkill {
  std::string name;
  std::filesystem::path folder;
  std::filesystem::path file;
};

// The name from the front matter's "name", else the folder's name. A
// "SKILL.md" that is a link is refused, as the copy would refuse it.
Result<DiscoveredRepoSkill> read_discovered_skill(const std::filesystem::path& file);

Status scan_repository_for_skills(const std::filesystem::path& folder, size_t depth, size_t& visited,
                                  std::vector<DiscoveredRepoSkill>& out);

// Sorted by lower-cased name (stable); at most 128.
Result<std::vector<DiscoveredRepoSkill>> discover_repository_skills(const std::vector<std::filesystem::path>& selected);

// Copies `source` into `destination`: a link anywhere fails, at most 2000
// files and 26214400 bytes in all (checked before each file); a file is
// opened without following links and without blocking, and must be regular.
Status copy_skill_package(const std::filesystem::path& source, const std::filesystem::path& destination, size_t& files,
                          uint64_t& bytes);

}  // namespace zarvo
