// The built-in skills: the skill folders shipped in the "builtin-skills"
// resource folders, read as skill records.
#pragma once

#include <filesystem>
#include <optional>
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

// A skill folder a scan found and did not read, and why, in the person's
// words: a "SKILL.md" that is no regular file or is too large, or a link
// that is not followed.
struct LeftOutSkillFolder {
  std::string folder;
  std::string scope;
  std::string reason;
};
struct SkillRootScan {
  std::vector<ScannedSkillFolder> found;
  std::vector<LeftOutSkillFolder> left_out;
};
// `scan_skill_folder_entries` beneath the held `root` with what it left out.
// With `links_kept_from`, a skill folder that is a link is followed when the
// root lies outside those folders and the link, judged as a trusted one,
// leads to a folder neither in nor around them; else it is left out with the
// link's reason. Without, a link is passed over.
SkillRootScan scan_skill_root(const HeldFolder& root, const std::string& scope,
                              const std::optional<std::vector<std::filesystem::path>>& links_kept_from);

// The most of a "SKILL.md" a scan reads.
inline constexpr uint64_t kMaxSkillFileBytes = uint64_t{8} << 20;

// The built-in skills of the given folders: first folder wins a name, the
// withheld names left out, sorted by lower-cased name.
std::vector<SkillRecord> load_builtin_skills_from(const std::vector<std::filesystem::path>& folders);

// The built-in skills of the application's resource folders.
std::vector<SkillRecord> load_builtin_skills();

}  // namespace zarvo
