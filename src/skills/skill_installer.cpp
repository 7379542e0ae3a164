// Installing skills from a repository or a local folder.
#include "skills/skill_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/confined_program.h"
#include "helpers/staging_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "skills/repository_redirect.h"
#include "skills/repository_subpath.h"
#include "skills/skill_document.h"
#include "skills/skill_package.h"
#include "skills/skill_repository_address.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

enum class SourceKind { kLocal, kGitUrl, kShorthand };

bool shorthand_part(std::string_view part) {
  if (part.empty()) return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::optional<SourceKind> classify_source(std::string_view base) {
  for (std::string_view prefix : {"/", "./", "../", "~/"})
    if (base.starts_with(prefix)) return SourceKind::kLocal;
  for (std::string_view prefix : {"https://", "http://", "file://"})
    if (base.starts_with(prefix)) return SourceKind::kGitUrl;
  if (base.ends_with(".git") || (base.size() > 5 && base.starts_with("ssh://")) ||
      (base.starts_with("git@") && base.find(':') != std::string_view::npos))
    return SourceKind::kGitUrl;
  size_t slash = base.find('/');
  if (slash != std::string_view::npos && base.find('/', slash + 1) == std::string_view::npos &&
      shorthand_part(base.substr(0, slash)) && shorthand_part(base.substr(slash + 1)))
    return SourceKind::kShorthand;
  return std::nullopt;
}

struct SplitSource {
  std::string base;
  std::optional<std::string> ref;
};

SplitSource split_source_ref(const std::string& text) {
  auto split_at = [&](size_t at) {
    SplitSource out{text.substr(0, at), std::nullopt};
    std::string ref = trim_text(std::string_view(text).substr(at + 1));
    if (!ref.empty()) out.ref = std::move(ref);
    return out;
  };
  if (size_t hash = text.rfind('#'); hash != std::string::npos) return split_at(hash);
  if (text.find("://") != std::string::npos || text.starts_with("ssh://") ||
      (text.starts_with("git@") && text.find(':') != std::string::npos))
    return {text, std::nullopt};
  if (size_t at = text.rfind('@'); at != std::string::npos) return split_at(at);
  return {text, std::nullopt};
}

bool is_inside(const fs::path& folder, const fs::path& base) {
  auto f = folder.lexically_normal();
  auto b = base.lexically_normal();
  auto fi = f.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++fi) {
    if (bi->empty()) continue;
    if (fi == f.end() || *fi != *bi) return false;
  }
  return true;
}

ConfinedGitProtocols git_protocols(const std::string& url) {
  return {.https = true, .http = url.starts_with("http://")};
}

// The install root of `scope` held open: the user root, or the workspace's
// "skills" folder, reached beneath the held workspace root with no link on
// the way (a link the agent's commands left there is refused, never
// followed).
struct InstallRoot {
  HeldFolder folder;
  // What the root is known by in answers and messages.
  fs::path shown;
};

// A failure to reach the root: a refusal (a link on the way) as it is, any
// other after `lead`.
Error root_failure(Error error, const std::string& lead) {
  if (error.kind == ErrorKind::Refused) return error;
  return Error{lead + error.message, error.kind};
}

Result<InstallRoot> hold_install_root(const std::string& scope, const std::optional<std::string>& workspace_root,
                                      const std::function<Result<HeldFolder>()>& workspace_skills,
                                      const fs::path& user_root, const std::string& lead) {
  if (scope != "workspace") {
    auto held = hold_skill_root(user_root);
    if (!held.ok()) return root_failure(std::move(held).take_error(), lead);
    return InstallRoot{std::move(held).value(), user_root};
  }
  if (!workspace_root) return Error{"workspace scope requires workspaceRoot"};
  const fs::path shown = fs::path(*workspace_root) / "skills";
  // Unhanded, the root named is taken as the person's; "skills" beneath it
  // is reached with no link.
  auto held = workspace_skills ? workspace_skills() : [&]() -> Result<HeldFolder> {
    ZARVO_TRY_ASSIGN(HeldFolder named, hold_skill_root(*workspace_root));
    return named.folder("skills", true);
  }();
  if (!held.ok()) return root_failure(std::move(held).take_error(), lead);
  return InstallRoot{std::move(held).value(), shown};
}

// The entry `name` of a held folder removed on every way out, unless kept
// (renamed into place).
class HeldStaging {
 public:
  HeldStaging(HeldFolder folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {}
  ~HeldStaging() {
    if (!kept_) (void)folder_.remove(name_);
  }
  HeldStaging(const HeldStaging&) = delete;
  HeldStaging& operator=(const HeldStaging&) = delete;
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  HeldFolder folder_;
  std::string name_;
  bool kept_ = false;
};

}  // namespace

Result<std::string> normalize_skill_install_scope(const std::optional<std::string>& scope) {
  std::string text = text_ascii_lower(trim_view(scope.value_or("")));
  if (text.empty() || text == "user" || text == "global") return std::string("user");
  if (text == "workspace" || text == "project") return std::string("workspace");
  return Error{"unsupported skill install scope `" + text + "`"};
}

fs::path unique_staging_path(const fs::path& base, const std::string& prefix) { return base / staging_name(prefix); }

size_t remove_stale_skill_staging(const HeldFolder& install_root) {
  if (!install_root.is_folder(kSkillStagingFolder)) return 0;
  auto staging = install_root.folder(kSkillStagingFolder);
  if (!staging.ok()) return 0;
  // A backup left by a run killed between moving a skill aside and putting
  // its new copy in place is the only copy of that skill: it stays.
  return remove_stale_staging(*staging, {"repo", "skill-copy"});
}

Result<HeldFolder> hold_skill_root(const fs::path& user_root) {
  fs::path base = fs::absolute(user_root).lexically_normal();
  if (!base.has_filename()) base = base.parent_path();
  fs::path rest;
  std::error_code ec;
  while (fs::symlink_status(base, ec).type() == fs::file_type::not_found && base.has_relative_path()) {
    rest = rest.empty() ? base.filename() : base.filename() / rest;
    base = base.parent_path();
  }
  const fs::path real = fs::canonical(base, ec);
  if (ec) return Error{"failed to resolve skill install root " + user_root.string() + ": " + ec.message()};
  ZARVO_TRY_ASSIGN(HeldFolder held, HeldFolder::open_real(real));
  return held.folder(rest, true);
}

Result<std::vector<std::string>> normalize_repository_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& raw : paths) {
    std::string text = trim_text(raw);
    while (text.starts_with("./")) text.erase(0, 2);
    if (text.empty()) continue;
    if (!resolve_repository_subpath("/", text).ok())
      return Error{"repository path must stay inside the repository: " + text};
    out.push_back(std::move(text));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Result<std::vector<fs::path>> select_repository_paths(const fs::path& root, const std::vector<std::string>& paths) {
  if (paths.empty()) return std::vector<fs::path>{root};
  ZARVO_TRY_ASSIGN(std::vector<std::string> normalized, normalize_repository_paths(paths));
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return Error{"failed to resolve repository root: " + ec.message()};
  std::vector<fs::path> out;
  for (const std::string& path : normalized) {
    ZARVO_TRY_ASSIGN(fs::path joined, resolve_repository_subpath(root, path));
    if (!fs::exists(fs::symlink_status(joined, ec))) return Error{"requested skill path does not exist: " + path};
    fs::path real = fs::canonical(joined, ec);
    if (ec || !is_inside(real, real_root)) return Error{"repository path must stay inside the repository: " + path};
    out.push_back(std::move(joined));
  }
  return out;
}

fs::path skill_fetch_root() { return app_data_dir() / "skill-fetch"; }

size_t remove_stale_skill_fetches() { return remove_stale_staging(skill_fetch_root(), {"repo"}); }

// git's trace of one exchange's headers is small; a server's headers beyond
// this are no address to show.
constexpr uint64_t kGitTraceLimit = 1 << 20;

Status run_git(const std::vector<std::string>& args, const fs::path& fetch_folder, const std::string& url,
               const std::optional<fs::path>& working_dir, RepositoryReach reach) {
  ConfinedRun run;
  run.argv = confined_git_argv(git_protocols(url), args);
  run.network = true;
  run.work_folder = fetch_folder;
  if (working_dir) run.cwd = working_dir->string();
  run.env = confined_git_env();
  // git's record of the headers it got, the only place a redirect's target
  // is kept.
  const fs::path trace = fetch_folder / "git-trace";
  run.env.push_back(git_trace_variable(trace.string()));
  run.env.push_back(kGitTraceNoData);
  run.time_limit = kGitTimeLimit;
  const std::string joined = join_texts(std::vector<std::string>(run.argv.begin() + 1, run.argv.end()), " ");
  auto output = run_confined_program(run);
  if (!output.ok()) return Error{"failed to run git " + joined + ": " + output.error()};
  if (output->success()) return {};
  if (!output->timed_out && git_met_redirect(output->stderr_bytes)) {
    auto traced = read_file_text(trace, kGitTraceLimit);
    const std::optional<std::string> target =
        traced.ok() ? redirect_repository_address(*traced, url) : std::optional<std::string>();
    return repository_refusal(RepositoryRefusal::Moved, reach, url, target.value_or(""));
  }
  std::string status = output->timed_out ? "timed out after 300 s" : child_exit_status_text(*output);
  return Error{"git " + joined + " failed with status " + status + "\nstdout:\n" +
               output_excerpt(trim_view(output->stdout_bytes)) + "\nstderr:\n" +
               output_excerpt(trim_view(output->stderr_bytes))};
}

Result<RepoSkillInstallResult> install_repo_skills(const RepoSkillInstallRequest& request, const fs::path& user_root) {
  ZARVO_TRY_ASSIGN(std::string scope, normalize_skill_install_scope(request.scope));
  ZARVO_TRY_ASSIGN(InstallRoot root_held, hold_install_root(scope, request.workspace_root, request.workspace_skills,
                                                            user_root, "failed to create skill install root: "));
  const InstallRoot* root = &root_held;
  const HeldFolder& install_root = root->folder;
  std::error_code ec;

  const std::string trimmed = trim_text(request.source);
  if (trimmed.empty()) return Error{"repo source must not be empty"};
  SplitSource split = split_source_ref(trimmed);
  std::optional<std::string> ref = request.ref ? request.ref : split.ref;
  if (ref) {
    ref = trim_text(*ref);
    if (ref->empty()) ref.reset();
  }
  auto kind = classify_source(split.base);
  if (!kind) return Error{"invalid repository source; expected owner/repo, a git URL, or a local directory"};

  // A local source is opened once, by the caller's door, and read beneath
  // that descriptor only.
  std::optional<OpenedFolder> local;
  std::string clone_url;
  // The options that pin git to the addresses judged.
  std::vector<std::string> pin;
  if (*kind == SourceKind::kLocal) {
    if (ref) return Error{"ref is only supported for git repository sources"};
    const fs::path named = fs::absolute(split.base, ec);
    if (ec) return Error{"failed to resolve local repository source: " + ec.message()};
    auto opened = request.open_local_source ? request.open_local_source(named) : open_named_folder(named);
    if (!opened.ok() && opened.error_kind() == ErrorKind::InvalidInput)
      return Error{"local repository source must be a directory"};
    if (!opened.ok() && opened.error_kind() == ErrorKind::Refused) return std::move(opened).take_error();
    if (!opened.ok()) return Error{"failed to resolve local repository source: " + opened.error()};
    local.emplace(std::move(opened).value());
  } else {
    if (*kind == SourceKind::kGitUrl) {
      clone_url = split.base;
      while (clone_url.ends_with('/')) clone_url.pop_back();
      if (clone_url.starts_with(request.github_base) && !clone_url.ends_with(".git")) clone_url += ".git";
    } else {
      clone_url = request.github_base + split.base + ".git";
    }
    if (ref && ref->starts_with('-')) return Error{"invalid repository ref: " + *ref};
    ZARVO_TRY_ASSIGN(JudgedRepositoryAddress address, judge_repository_address(clone_url, request.reach));
    pin = repository_pin_options(address);
  }

  auto staging_folder = install_root.folder(kSkillStagingFolder, true);
  if (!staging_folder.ok() && staging_folder.error_kind() == ErrorKind::Refused)
    return std::move(staging_folder).take_error();
  if (!staging_folder.ok()) return Error{"failed to create skill install staging root: " + staging_folder.error()};
  const HeldFolder& staging = *staging_folder;

  // The checkout and every staged copy go on every way out, a refusal too.
  // The checkout is made in the data folder, where no command of the agent
  // reaches while git fetches and checks out, and only what is installed
  // is copied into the install root.
  std::optional<StagingPath> checkout_staging;
  fs::path repo_root;
  if (local) {
    repo_root = local->named;
  } else {
    ZARVO_TRY_STATUS(create_private_dirs(skill_fetch_root()));
    const fs::path fetch = checkout_staging.emplace(unique_staging_path(skill_fetch_root(), "repo")).path();
    if (::mkdir(fetch.c_str(), 0700) != 0)
      return Error{"failed to create skill fetch folder: " + errno_error_text(errno)};
    const fs::path checkout = fetch / "checkout";
    auto git = [&](std::vector<std::string> args, const std::optional<fs::path>& cwd) {
      args.insert(args.begin(), pin.begin(), pin.end());
      return run_git(args, fetch, clone_url, cwd, request.reach);
    };
    if (request.paths.empty()) {
      ZARVO_TRY_STATUS(git({"clone", "--template=", "--end-of-options", clone_url, checkout.string()}, std::nullopt));
      if (ref) ZARVO_TRY_STATUS(git({"checkout", *ref, "--"}, checkout));
    } else {
      ZARVO_TRY_STATUS(git({"clone", "--template=", "--filter=blob:none", "--no-checkout", "--end-of-options",
                            clone_url, checkout.string()},
                           std::nullopt));
      ZARVO_TRY_ASSIGN(std::vector<std::string> sparse, normalize_repository_paths(request.paths));
      std::vector<std::string> args = {"sparse-checkout", "set", "--end-of-options"};
      args.insert(args.end(), sparse.begin(), sparse.end());
      ZARVO_TRY_STATUS(git(args, checkout));
      ZARVO_TRY_STATUS(git({"checkout", ref.value_or("HEAD"), "--"}, checkout));
    }
    repo_root = checkout;
  }

  ZARVO_TRY_ASSIGN(std::vector<fs::path> selection, select_repository_paths(repo_root, request.paths));
  // The repository opened once with no link on the way: every skill is
  // found, read and copied beneath it.
  std::optional<OpenedFolder> checkout_folder;
  if (!local) {
    ZARVO_TRY_ASSIGN(OpenedFolder opened, open_named_folder(repo_root));
    checkout_folder.emplace(std::move(opened));
  }
  const OpenedFolder& repository = local ? *local : *checkout_folder;
  ZARVO_TRY_ASSIGN(std::vector<DiscoveredRepoSkill> skills, discover_repository_skills(repository, selection));
  if (skills.empty()) return Error{"no SKILL.md files were found in the repository selection"};

  RepoSkillInstallResult out;
  out.source = request.source;
  out.scope = scope;
  out.install_root = root->shown.string();
  if (!local) out.ref_name = ref;
  // A link the agent's commands left in a skill's place is refused before
  // anything is copied: it is never followed, replaced or removed.
  for (const DiscoveredRepoSkill& skill : skills) {
    const std::string slug = path_to_slug(skill.name);
    if (auto there = install_root.entry(slug); there && S_ISLNK(there->st_mode))
      return link_in_place_refusal(root->shown / slug);
  }
  std::set<std::string> seen;
  for (const DiscoveredRepoSkill& skill : skills) {
    if (!seen.insert(text_ascii_lower(skill.name)).second)
      return Error{"duplicate skill name `" + skill.name + "` found while installing repository"};
    // One child of the install root, whatever the name holds.
    const std::string slug = path_to_slug(skill.name);
    const fs::path target = root->shown / slug;
    const fs::path skill_file = skill.folder / "SKILL.md";
    if (is_blank(parse_skill_document(skill.text).body)) return Error{"skill body is empty: " + skill.folder.string()};
    HeldStaging copy(staging, staging_name("skill-copy"));
    size_t files = 0;
    uint64_t bytes = 0;
    ZARVO_TRY_STATUS(copy_skill_package(repository, skill.folder, staging, copy.name(), files, bytes));
    // The staged copy reaches the disk before the rename puts it in place.
    ::syncfs(staging.fd());
    if (request.before_move_in) ZARVO_TRY_STATUS(request.before_move_in(skill.name));
    const std::string backup = staging_name("skill-backup");
    const bool existed = install_root.entry(slug).has_value();
    if (existed) {
      // What stands there is moved aside as it is (a link swapped in since
      // the look above too, never followed).
      Status aside = install_root.move(slug, staging, backup);
      if (!aside.ok()) return Error{"failed to move existing skill aside: " + aside.error()};
    }
    Status placed = staging.move(copy.name(), install_root, slug);
    if (!placed.ok()) {
      if (existed) (void)staging.move(backup, install_root, slug);
      return Error{"failed to install skill directory: " + placed.error()};
    }
    copy.keep();
    if (existed) (void)staging.remove(backup);
    out.installed.push_back({skill.name, skill_file.string(), (target / "SKILL.md").string(), existed});
  }
  return out;
}

Result<SkillUninstallResult> uninstall_skill_folder(const SkillUninstallRequest& request, const fs::path& user_root) {
  const std::string name = trim_text(request.name);
  if (name.empty()) return Error{"skill name must not be empty"};
  ZARVO_TRY_ASSIGN(std::string scope, normalize_skill_install_scope(request.scope));
  const fs::path shown_root =
      scope == "workspace" && request.workspace_root ? fs::path(*request.workspace_root) / "skills" : user_root;
  ZARVO_TRY_ASSIGN(InstallRoot root_held,
                   hold_install_root(scope, request.workspace_root, request.workspace_skills, user_root,
                                     "failed to resolve skill install root " + shown_root.string() + ": "));
  const InstallRoot* root = &root_held;
  const HeldFolder& install_root = root->folder;
  const std::string slug = path_to_slug(name);
  const fs::path target = root->shown / slug;
  std::optional<struct stat> entry = install_root.entry(slug);
  if (!entry) return Error{"skill directory does not exist: " + target.string()};
  // A link in a skill's place is never removed, nor anything it leads to.
  if (S_ISLNK(entry->st_mode)) return link_in_place_refusal(target);
  if (slug == kSkillStagingFolder) return Error{"refusing to delete the skill install staging directory"};
  if (!S_ISDIR(entry->st_mode) || !install_root.is_file(fs::path(slug) / "SKILL.md"))
    return Error{"refusing to delete directory without SKILL.md: " + target.string()};
  Status removed = install_root.remove(slug);
  if (!removed.ok()) return Error{"failed to remove skill directory " + target.string() + ": " + removed.error()};
  return SkillUninstallResult{name, scope, root->shown.string(), target.string()};
}

Json installed_skills_json(const std::vector<InstalledRepoSkill>& installed) {
  static constexpr std::array<std::string_view, 4> kOrder{"name", "sourcePath", "path", "replaced"};
  Json out = Json::array();
  for (const InstalledRepoSkill& skill : installed)
    out.push_back(with_member_order(Json{{"name", skill.name},
                                         {"sourcePath", skill.source_path},
                                         {"path", skill.path},
                                         {"replaced", skill.replaced}},
                                    kOrder));
  return out;
}

}  // namespace zarvo
