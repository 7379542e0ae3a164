// The skills list the front end shows, and the fingerprints that tell whether
// the skill folders on disk or the stored skills changed since the last list.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/skill_discovery_record.h"
#include "json/json_write.h"
#include "records/skill_records.h"
#include "skills/skill_runtime_entry.h"

namespace zarvo {

// SipHash-1-3 of the watched files (each skill's "SKILL.md" and the files of
// its "references" and "scripts" folders, at most 256 entries per folder) in
// the workspace's and the user's skill roots: paths, sizes, modification times.
std::string skill_folder_watch_fingerprint(const std::optional<std::filesystem::path>& workspace_root);

SkillDiscoveryRecord skill_discovery_fingerprint(const std::vector<SkillRuntimeEntry>& entries,
                                                 const std::string& folder_fingerprint);

bool skill_watch_snapshot_changed(const SkillDiscoveryRecord& before, const SkillDiscoveryRecord& after);

struct SkillsListView {
  Json items;
  SkillDiscoveryRecord discovery;
};

SkillsListView list_skills_view(const std::vector<SkillRecord>& skills, const std::string& folder_fingerprint,
                                bool include_body);

}  // namespace zarvo
