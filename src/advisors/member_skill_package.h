// A member skill package: the folder "skills/member-<slug>" of the workspace
// holding an advisor distilled into a skill (SKILL.md, five JSON documents,
// heuristics and three companion folders), with its "versions" and
// "distillation_candidates"; rendering, writing, copying, removing and
// comparing packages.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "records/advisor_record.h"

namespace zarvo {

// The ten files of a package, in the order they are written.
inline constexpr std::array<std::string_view, 10> kMemberSkillPackageFiles = {
    "SKILL.md",           "member.json",      "persona.json",     "retrieval_scope.json",
    "tool_policy.json",   "workflow.json",    "heuristics.jsonl", "references/knowledge-evidence.md",
    "examples/README.md", "scripts/README.md"};
// The seven files directly in a package folder and its three subfolders.
inline constexpr std::array<std::string_view, 7> kMemberSkillTopFiles = {"SKILL.md",         "member.json",
                                                                         "persona.json",     "retrieval_scope.json",
                                                                         "tool_policy.json", "workflow.json",
                                                                         "heuristics.jsonl"};
inline constexpr std::array<std::string_view, 3> kMemberSkillSubfolders = {"references", "examples", "scripts"};

// One rendered package: the ten texts in the order of kMemberSkillPackageFiles.
struct MemberSkillPackageFiles {
  std::array<std::string, 10> texts;
};

// One knowledge excerpt handed to the renderer.
struct MemberSkillEvidence {
  std::string title;
  std::string text;
};

// "member-" + the slug of the advisor id.
std::string member_skill_name_for(const std::string& advisor_id);
// The advisor's trimmed memberSkillRef when set and not blank, else the standard name.
std::string member_skill_name_of(const AdvisorRecord& advisor);
// root / "skills" / slug of the skill name.
std::filesystem::path member_skill_package_dir(const std::filesystem::path& workspace_root,
                                               const std::string& skill_name);

// The first six evidence items as lines of SKILL.md ("- `title`: text" with
// line feeds made spaces, 700 characters), or the fixed line without evidence.
std::string knowledge_evidence_lines(const std::vector<MemberSkillEvidence>& evidence);
// Each object as one compact line, joined by line feeds (no final one).
std::string heuristic_json_lines(const std::vector<Json>& heuristics);

// The ten texts of an advisor's package. Reads the clock once (member.json's
// updatedAt); touches no file.
MemberSkillPackageFiles render_member_skill_markdown(const AdvisorRecord& advisor, const std::string& skill_name,
                                                     const std::string& version, const std::string& language,
                                                     const std::string& source_summary,
                                                     const std::vector<MemberSkillEvidence>& evidence);

// The workspace's skills folder, held beneath the root (made where missing);
// a link in its place is refused. Every package write, copy and removal
// goes beneath it, `inner` naming a package folder relative to it
// ("member-x", "member-x/versions/<label>").
Result<HeldFolder> held_member_skills_folder(AppState& state);

// Writes a rendered package into the folder `inner` of `skills`. A folder that
// does not exist yet is written beside it under a temporary name and renamed
// into place, so it appears whole or not at all; an existing one has each
// file replaced whole. A link in place of the folder, or on its way, is
// refused.
Status write_member_skill_package(const HeldFolder& skills, const std::filesystem::path& inner,
                                  const MemberSkillPackageFiles& files);

// Makes the folder `target` of `skills` hold the package files of its folder
// `source`, leaving its other entries (versions, candidates) alone. The
// source must hold all seven top files, and of each sub-folder the regular
// files directly inside it are copied; the source is opened once beneath
// `skills` and read beneath it, no link followed (a file or folder of it
// that is a link, or becomes one, is not copied). A target that does not
// exist is made beside it and renamed into place; a link in its place is
// refused.
Status copy_member_skill_package(const HeldFolder& skills, const std::filesystem::path& source,
                                 const std::filesystem::path& target);

// Removes the folder `inner` of `skills` with all it holds, no link inside
// followed; a link in its place is refused and left as it is.
Status remove_member_skill_package_folder(const HeldFolder& skills, const std::filesystem::path& inner);

// The most of one file of a package (its SKILL.md, a JSON file, the
// evidence) or of a member's knowledge file read.
inline constexpr uint64_t kMemberSkillFileBytes = uint64_t{16} << 20;

// The folder `path` (a package or a knowledge folder, named beneath the
// workspace root, which is known by its real path) held for the app's own
// reads: opened from "/" one part at a time with no link followed. It holds
// nothing when it cannot be opened so, and every read beneath it then finds
// nothing.
HeldFolder held_member_skill_folder(const std::filesystem::path& path);

// The "advisorId" the package's member.json names, if any; read beneath the
// package folder held, so a link at its name names no one.
std::optional<std::string> read_member_skill_owner(const std::filesystem::path& package);

// Deletes the live package folder of `skill_ref` ("skills/<slug>") and
// reloads the skill catalog; nothing for a blank reference.
Status remove_member_skill_package(AppState& state, const std::optional<std::string>& skill_ref);

// The lines of other/SKILL.md missing from base/SKILL.md and the reverse
// (first 12 each, with full counts), each read beneath its folder held: a
// link at either's SKILL.md reads as no lines.
Json diff_member_skill_documents(const std::filesystem::path& base, const std::filesystem::path& other);

}  // namespace zarvo
