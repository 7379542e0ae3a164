// The skill catalog: the skill folders of the workspace, the user and the
// built-in resources merged into the store's skill list, each skill's on/off
// switch carried over by name (a workspace skill nobody put there starts
// off); and where a skill's "SKILL.md" lives on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "records/skill_records.h"
#include "skills/builtin_skills.h"

namespace zarvo {

// true for `is_builtin` true or a scope of exactly "builtin".
bool is_builtin_skill(const SkillRecord& skill);

// The home folder (else ".") joined with ".agents/skills".
std::filesystem::path user_skills_root();

// The folder skills of the three sources, workspace before user before
// built-in, one per lower-cased name, sorted. The name of a skill in
// `stored` stays with a folder of its own source (the one the app writes
// it to, else the one holding its files); another folder declaring that
// name joins under its folder's name, switched off and newly found (left
// out when that name is taken too).
// A skill folder of the user root that is a link is followed as
// `scan_skill_root` says, kept from `skill_links_kept_from`; what the scan
// left out is added to `left_out`.
std::vector<SkillRecord> scan_skill_catalog(const std::optional<std::filesystem::path>& workspace_root,
                                            const std::vector<SkillRecord>& builtin,
                                            const std::vector<SkillRecord>& stored = {},
                                            std::vector<LeftOutSkillFolder>* left_out = nullptr);

// The folders a confined run of the agent's commands writes, by their real
// paths: the workspace (with its ".zarvo") and the application's data folder
// (with the command environments). A link of the user root may not lie in
// them, lead into them or hold them.
std::vector<std::filesystem::path> skill_links_kept_from(const std::optional<std::filesystem::path>& workspace_root);

// A record the catalog holds only for why its folder was left out: it was
// never read (no fingerprint).
bool is_left_out_placeholder(const SkillRecord& skill);

// For each folder the scan left out, the stored record of that folder kept
// as it was (its switch, its mark and its fingerprints) with the reason it
// was not read this time, so it comes back as it was once its files are
// readable and unchanged; a user root's folder the stored list does not know
// joins as a record of its reason alone, off. A name a folder read this time
// holds stays that folder's.
void keep_left_out_skills(std::vector<SkillRecord>& merged, const std::vector<SkillRecord>& stored,
                          const std::vector<LeftOutSkillFolder>& left_out);

// The fingerprint of the files of the folder skill the catalog lists as
// `name` (exact), read now; none for a skill no folder holds. Fails only on
// a broken store lock.
Result<std::optional<std::string>> skill_files_fingerprint_now(AppState& state, const std::string& name);

// The catalog merged with the stored list: switches carried over (built-ins
// always on), stored records no folder backs kept unless they had a folder
// scope, sorted by lower-cased name.
// Folder skills named in `installed` (ASCII case ignored) come out switched
// off: a skill the user just installed runs only once they enable it.
// A workspace skill the stored list does not know comes out switched off and
// marked `newly_found` (the agent's commands can write that folder), unless
// it is named in `written`: a skill the app itself just wrote there, which
// joins as before (and loses the mark when it was found first).
std::vector<SkillRecord> merge_skill_catalog(std::vector<SkillRecord> catalog, const std::vector<SkillRecord>& stored,
                                             const std::vector<std::string>& installed = {},
                                             const std::vector<std::string>& written = {});

// Rebuilds the stored list from the folders; true when the list was
// replaced. The store lock is held only to copy and to replace the list, the
// catalog's turn (`SkillCatalogTurn`) from the copy to the replacement. The
// skills of installs under way and of killed ones come out off.
Result<bool> load_skill_catalog(AppState& state, const std::vector<std::string>& installed = {},
                                const std::vector<std::string>& written = {});

// The workspace's "skills" folder and the user root, each held, those that
// exist: the workspace root by its real path (the person's choice) and its
// "skills" beneath it with no link followed, the user root by its real path.
// What a scan, a listing or a status call reads there goes beneath these.
struct HeldSkillRoot {
  HeldFolder folder;
  std::string scope;
};
std::vector<HeldSkillRoot> held_skill_roots(const std::optional<std::filesystem::path>& workspace_root);

// root / folder-safe name / "SKILL.md".
std::filesystem::path skill_file_in_root(const std::filesystem::path& root, const std::string& name);

// The "SKILL.md" of a record by its scope; none for a workspace skill when no
// workspace root is known.
std::optional<std::filesystem::path> resolve_skill_folder(const SkillRecord& skill,
                                                          const std::optional<std::filesystem::path>& workspace_root);

// Writes the record's body to the "SKILL.md" at `path` (its skill root's
// "<root>/<skill>/SKILL.md") beneath the root's parent held open: the
// folders made with no link on the way, a link in their place refused, the
// file written through a temporary renamed over it.
Status write_skill_file(const SkillRecord& skill, const std::filesystem::path& path);

// The new-skill record with scope "workspace"; the placeholder with scope "market".
SkillRecord workspace_skill_location(const std::string& name);
SkillRecord market_skill_location(const std::string& name);

}  // namespace zarvo
