// Finding the skills of a repository selection (every "SKILL.md" reached from
// the selected paths) and copying one skill folder under the package limits.
// Nothing is unpacked: names come from folder listings, links are never
// followed into, and only regular files are copied, all beneath the
// repository folder opened once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "file_refs/opened_files.h"
#include "helpers/held_folder.h"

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
  // The "SKILL.md" as it was read, line ends made "\n".
  std::string text;
};

// The skills of the selected paths (each below the repository's name):
// every "SKILL.md" reached from them, read and walked beneath the
// repository folder opened once (`open_named_folder`), each folder on the
// way opened without following a link. A skill's name is its front matter's
// "name", else its folder's name. A "SKILL.md" or a selected path that is a
// link is refused, as the copy would refuse it; a link further down is
// passed by. Sorted by lower-cased name (stable); at most 128.
Result<std::vector<DiscoveredRepoSkill>> discover_repository_skills(const OpenedFolder& repository,
                                                                    const std::vector<std::filesystem::path>& selected);

// Copies the skill folder `source` (below the repository's name) into a
// new folder `name` of the held folder `into` (made now; its shown path in
// messages), reading beneath the opened repository: every folder opened
// without following a link, every file read through its descriptor and
// written through the copy's folder. A link anywhere fails (one that took a
// folder's place since it was listed too), at most 2000 files and 26214400
// bytes in all; a file is opened without blocking and must be regular. A
// skill whose folder is the repository itself leaves out the repository's
// own ".git", as the rest of the checkout is left out.
Status copy_skill_package(const OpenedFolder& repository, const std::filesystem::path& source, const HeldFolder& into,
                          const std::string& name, size_t& files, uint64_t& bytes);

}  // namespace zarvo
