// The skill installer: copies the skills of a git repository or a local
// folder into the user's or the workspace's skill root. A git source's
// address is judged by whose it is (skills/skill_repository_address.h:
// public https for the model and local programs, the person's own server on
// this machine or the local network too from the window; no user or
// password; git pinned to what was judged, no redirect followed); git runs
// on the confined road with an
// argument list, no hooks, templates, prompt or config but the checkout's
// own, a time limit, and every request value after its end-of-options
// marker, in a folder of the data folder; only the skills found are copied
// into the install root.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "file_refs/opened_files.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "skills/skill_repository_address.h"

namespace zarvo {

inline constexpr std::chrono::seconds kGitTimeLimit{300};
inline constexpr const char* kDefaultGithubBaseUrl = "https://github.com/";

struct RepoSkillInstallRequest {
  std::string source;
  std::vector<std::string> paths;
  std::optional<std::string> ref;
  std::optional<std::string> scope;
  std::optional<std::string> workspace_root;
  // Where "owner/repo" points (ends in "/").
  std::string github_base = kDefaultGithubBaseUrl;
  // Whose address `source` is: the window's person may name their own
  // server on this machine or the local network; every other caller's
  // reaches public https servers only.
  RepositoryReach reach = RepositoryReach::Public;
  // The workspace's "skills" folder held open beneath the held workspace
  // root (the channels'); unset, the folder "skills" beneath
  // `workspace_root` opened now with no link on the way.
  std::function<Result<HeldFolder>()> workspace_skills;
  // Opens a local source folder (the channels' door for their caller's
  // folder: a caller but the window's only in the workspace); unset,
  // `open_named_folder`.
  std::function<Result<OpenedFolder>(const std::filesystem::path&)> open_local_source;
  // Told each skill's name before its copy is moved into place; its failure
  // ends the install before anything is moved.
  std::function<Status(const std::string& name)> before_move_in;
};

struct InstalledRepoSkill {
  std::string name;
  std::string source_path;
  std::string path;
  bool replaced = false;
};

struct RepoSkillInstallResult {
  std::string source;
  std::string scope;
  std::string install_root;
  std::vector<InstalledRepoSkill> installed;
  std::optional<std::string> ref_name;
};

// "user" ("", "user", "global") or "workspace" ("workspace", "project").
Result<std::string> normalize_skill_install_scope(const std::optional<std::string>& scope);
// The folder of an install root that holds the staging of its installs.
inline constexpr const char* kSkillStagingFolder = ".install-staging";
// base / "<prefix>-<pid>-<ms>-<n>"; creates nothing.
std::filesystem::path unique_staging_path(const std::filesystem::path& base, const std::string& prefix);
// Removes the checkouts and copies in the install root's staging folder that
// a killed run left (see `remove_stale_staging`), beneath the held root;
// answers how many went.
size_t remove_stale_skill_staging(const HeldFolder& install_root);
// A skill root outside the workspace held open (the user's; a workspace
// root the caller names when no held folder is handed in): the part of
// `root` that is there resolved as the person's own folders are (their
// links followed), the rest made beneath it with no link on the way.
Result<HeldFolder> hold_skill_root(const std::filesystem::path& root);
// Trimmed, leading "./" dropped, inside the repository, sorted, once each.
Result<std::vector<std::string>> normalize_repository_paths(const std::vector<std::string>& paths);
// The repository root alone, or each requested path joined on; each must
// exist and its real path lie under the root's real path.
Result<std::vector<std::filesystem::path>> select_repository_paths(const std::filesystem::path& root,
                                                                   const std::vector<std::string>& paths);
// The data folder's folder of the checkouts of installs under way.
std::filesystem::path skill_fetch_root();
// Removes the checkouts a killed run left there; answers how many went.
size_t remove_stale_skill_fetches();
// Runs git on the confined road (`helpers/confined_program.h`) with the
// network, writing only `fetch_folder` (a folder of `skill_fetch_root`),
// https (and http for an http `url`) alone, no prompt, killed after 300 s;
// in `working_dir` (inside the fetch folder) when given. A redirect the
// server answered is refused (`RepositoryRefusal::Moved`, for `reach`) with
// the address it points to.
Status run_git(const std::vector<std::string>& args, const std::filesystem::path& fetch_folder, const std::string& url,
               const std::optional<std::filesystem::path>& working_dir, RepositoryReach reach);

Result<RepoSkillInstallResult> install_repo_skills(const RepoSkillInstallRequest& request,
                                                   const std::filesystem::path& user_root);

struct SkillUninstallRequest {
  std::string name;
  std::optional<std::string> scope;
  std::optional<std::string> workspace_root;
  // As the install request's.
  std::function<Result<HeldFolder>()> workspace_skills;
};

struct SkillUninstallResult {
  std::string name;
  std::string scope;
  std::string install_root;
  std::string removed_path;
};

// Removes one installed skill folder: only a folder (never a link) holding
// "SKILL.md" directly in the install root, never the staging folder,
// removed beneath the held root; links inside are removed as links.
Result<SkillUninstallResult> uninstall_skill_folder(const SkillUninstallRequest& request,
                                                    const std::filesystem::path& user_root);

// {"name", "sourcePath", "path", "replaced"} in that order, one per skill.
Json installed_skills_json(const std::vector<InstalledRepoSkill>& installed);

}  // namespace zarvo
