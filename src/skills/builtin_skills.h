// The built-in skills: the skill folders shipped in the "builtin-skills"
// resource folders, read as skill records.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/held_folder.h"
#include "records/skill_records.h"

namespace zarvo {

// Stable sort by the ASCII-lower-cased name, byte by byte.
void sort_skills_by_lower_name(std::vector<SkillRecord>& skills);

// Skill names that the built-in source never yields.
bool is_withheld_builtin_skill(std::string_view name);

// The name a scan reads for a skill folder holding `text` as its "SKILL.md":
// its front matter's "name", else the folder's name.
std::string scanned_skill_name(std::string_view text, const std::filesystem::path& folder);

// Reads each direct sub-folder of `root` holding a "SKILL.md" as a skill,
// sorted by ASCII-lower-cased name (stable); empty when the root is missing.
std::vector<SkillRecord> scan_skill_folder(const std::filesystem::path& root, const std::string& scope, bool builtin);

// One skill folder a scan read: the skill and the folder's own name
// (lossy text, trimmed).
struct ScannedSkillFolder {
  SkillRecord skill;
  std::string folder;
};
// `scan_skill_folder` with each skill's folder name, in the same order: the
// root held by its real path (the app's own folders, or one a plugin
// names), each skill read beneath it.
std::vector<ScannedSkillFolder> scan_skill_folder_entries(const std::filesystem::path& root, const std::string& scope,
                                                          bool builtin);
// The same beneath the held `root`: a skill's folder and its "SKILL.md" are
// read with no link followed (a link, a pipe or a file past
// `kMaxSkillFileBytes` is no skill), its fingerprint walked beneath it.
std::vector<ScannedSkillFolder> scan_skill_folder_entries(const HeldFolder& root, const std::string& scope,
                                                          bool builtin);

// The most of a "SKILL.md" a scan reads.
inline constexpr uint64_t kMaxSkillFileBytes = uint64_t{8} << 20;

// The built-in skills of the given folders: first folder wins a name, the
// withheld names left out, sorted by lower-cased name.
std::vector<SkillRecord> load_builtin_skills_from(const std::vector<std::filesystem::path>& folders);

// The built-in skills of the application's resource folders.
std::vector<SkillRecord> load_builtin_skills();

}  // namespace zarvo
