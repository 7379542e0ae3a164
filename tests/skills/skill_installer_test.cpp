// The skill installer: discovery limits, the bounded package copy, sources
// and refs, local and git installs (a bare repository served over dumb HTTP
// on 127.0.0.1), the folder each name lands in, and removal.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "helpers/staging_paths.h"
#include "skills/skill_installer.h"
#include "skills/skill_package.h"
#include "support/dead_process.h"
#include "support/loopback_repositories.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_git.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

void write_skill(const fs::path& folder, const std::string& name_line = "") {
  write_file(folder / "SKILL.md", (name_line.empty() ? "" : "---\nname: " + name_line + "\n---\n") + "Body");
}

// The skills found from `selected`, beneath the repository folder `repo`.
Result<std::vector<DiscoveredRepoSkill>> discover(const fs::path& repo, const std::vector<fs::path>& selected) {
  ZARVO_TRY_ASSIGN(OpenedFolder repository, open_named_folder(repo));
  return discover_repository_skills(repository, selected);
}

// Copies into the new folder `destination`, beneath its parent held open.
Status copy_package(const fs::path& source, const fs::path& destination, size_t& files, uint64_t& bytes) {
  ZARVO_TRY_ASSIGN(OpenedFolder repository, open_named_folder(source));
  fs::create_directories(destination.parent_path());
  ZARVO_TRY_ASSIGN(HeldFolder parent, HeldFolder::open_real(fs::canonical(destination.parent_path())));
  return copy_skill_package(repository, source, parent, destination.filename().string(), files, bytes);
}

std::string error_of(const Status& status) { return status.ok() ? std::string("ok") : status.error(); }

template <class T>
std::string error_of(const Result<T>& result) {
  return result.ok() ? std::string("ok") : result.error();
}

TEST(SkillPackage, DiscoveryFindsSkillsWithinItsLimits) {
  testing::TempEnv env;
  const fs::path repo = env.root() / "repo";
  write_skill(repo, "\"'Root'\"");
  write_skill(repo / "inner");
  auto root_only = discover(repo, {repo});
  ASSERT_TRUE(root_only.ok());
  ASSERT_EQ(root_only->size(), 1u);
  EXPECT_EQ((*root_only)[0].name, "Root");

  const fs::path deep = env.root() / "deep";
  fs::path eight = deep;
  for (int i = 0; i < 8; ++i) eight /= "d";
  write_skill(eight);
  write_skill(eight / "d" / "x");  // nine levels down
  EXPECT_EQ(discover(deep, {deep})->size(), 1u);

  write_file(env.root() / "other.md", "x");
  EXPECT_TRUE(discover(env.root(), {env.root() / "other.md"})->empty());

  const fs::path linked = env.root() / "linked";
  fs::create_directories(linked);
  fs::create_directory_symlink(repo / "inner", linked / "link");
  EXPECT_TRUE(discover(linked, {linked})->empty());

  const fs::path many = env.root() / "many";
  for (int i = 0; i < 129; ++i) write_skill(many / ("s" + std::to_string(i)));
  EXPECT_EQ(error_of(discover(many, {many})), "too many SKILL.md files found: 129 (max 128)");

  write_file(env.root() / "unclosed" / "SKILL.md", "---\nname: x\n---");
  EXPECT_EQ((*discover(env.root(), {env.root() / "unclosed" / "SKILL.md"}))[0].name, "unclosed");
}

TEST(SkillPackage, CopyRefusesLinksAndKeepsItsLimits) {
  testing::TempEnv env;
  const fs::path files = env.root() / "files";
  for (int i = 0; i < 2000; ++i) write_file(files / "f" / std::to_string(i), "");
  size_t count = 0;
  uint64_t bytes = 0;
  EXPECT_TRUE(copy_package(files, env.root() / "out1", count, bytes).ok());
  write_file(files / "one-more", "");
  count = 0;
  EXPECT_EQ(error_of(copy_package(files, env.root() / "out2", count, bytes)),
            "skill package contains too many files (max 2000)");

  const fs::path big = env.root() / "big";
  fs::create_directories(big);
  write_file(big / "blob", "");
  fs::resize_file(big / "blob", kMaxSkillPackageBytes);
  count = 0;
  bytes = 0;
  EXPECT_TRUE(copy_package(big, env.root() / "out3", count, bytes).ok());
  write_file(big / "byte", "x");
  count = 0;
  bytes = 0;
  EXPECT_EQ(error_of(copy_package(big, env.root() / "out4", count, bytes)),
            "skill package is too large (max 26214400 bytes)");

  const fs::path linked = env.root() / "linked";
  write_skill(linked);
  fs::create_symlink("/etc/passwd", linked / "passwd");
  count = 0;
  bytes = 0;
  EXPECT_EQ(error_of(copy_package(linked, env.root() / "out5", count, bytes)),
            "skill package contains symlink: " + (linked / "passwd").string());

  const fs::path piped = env.root() / "piped";
  write_skill(piped);
  ASSERT_EQ(::mkfifo((piped / "fifo").c_str(), 0600), 0);
  count = 0;
  bytes = 0;
  EXPECT_TRUE(error_of(copy_package(piped, env.root() / "out6", count, bytes)).starts_with("failed to copy "));

  const fs::path link_file = env.root() / "link-file";
  fs::create_directories(link_file);
  fs::create_symlink("/etc/hostname", link_file / "SKILL.md");
  EXPECT_EQ(error_of(discover(link_file, {link_file})),
            "skill package contains symlink: " + (link_file / "SKILL.md").string());
}

TEST(SkillInstaller, SourcesScopesAndPaths) {
  testing::TempEnv env;
  const fs::path user = env.root() / "user";
  struct Case {
    std::string source;
    std::optional<std::string> ref;
    std::string error;
  };
  const Case cases[] = {
      {"  ", std::nullopt, "repo source must not be empty"},
      {"a/b/c", std::nullopt, "invalid repository source; expected owner/repo, a git URL, or a local directory"},
      {"a\\b", std::nullopt, "invalid repository source; expected owner/repo, a git URL, or a local directory"},
      {"C:repo", std::nullopt, "invalid repository source; expected owner/repo, a git URL, or a local directory"},
      {"./local#main", std::nullopt, "ref is only supported for git repository sources"},
      {"./local", std::string("v1"), "ref is only supported for git repository sources"},
      {"owner/repo", std::string("--upload-pack=x"), "invalid repository ref: --upload-pack=x"},
  };
  for (const Case& c : cases) {
    RepoSkillInstallRequest request{.source = c.source, .ref = c.ref};
    EXPECT_EQ(error_of(install_repo_skills(request, user)), c.error) << c.source;
  }
  EXPECT_EQ(*normalize_skill_install_scope(" PROJECT "), "workspace");
  EXPECT_EQ(*normalize_skill_install_scope(std::nullopt), "user");
  EXPECT_EQ(error_of(normalize_skill_install_scope("Team")), "unsupported skill install scope `team`");
  RepoSkillInstallRequest workspace{.source = "a/b", .scope = "workspace"};
  EXPECT_EQ(error_of(install_repo_skills(workspace, user)), "workspace scope requires workspaceRoot");

  EXPECT_EQ(*normalize_repository_paths({"./a", "a", " a ", " "}), (std::vector<std::string>{"a"}));
  EXPECT_EQ(error_of(normalize_repository_paths({"x/../../y"})),
            "repository path must stay inside the repository: x/../../y");
  EXPECT_EQ(error_of(normalize_repository_paths({"/etc"})), "repository path must stay inside the repository: /etc");
  const fs::path repo = env.root() / "repo";
  fs::create_directories(repo);
  fs::create_directory_symlink(env.root(), repo / "escape");
  EXPECT_EQ(error_of(select_repository_paths(repo, {"escape"})),
            "repository path must stay inside the repository: escape");
  EXPECT_EQ(error_of(select_repository_paths(repo, {"none"})), "requested skill path does not exist: none");
  EXPECT_TRUE(
      unique_staging_path("/s", "repo").filename().string().starts_with("repo-" + std::to_string(::getpid()) + "-"));
}

TEST(SkillInstaller, LocalFolderInstallsReplacesAndConfinesNames) {
  testing::TempEnv env;
  const fs::path user = env.root() / "user";
  const fs::path repo = env.root() / "repo";
  write_skill(repo / "one", "..");
  write_skill(repo / "two", "a/../../b");
  write_skill(repo / "three", "/etc");
  write_file(repo / "three" / "scripts" / "run.sh", "echo");
  RepoSkillInstallRequest request{.source = repo.string()};
  auto first = install_repo_skills(request, user);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first->installed.size(), 3u);
  for (const InstalledRepoSkill& skill : first->installed) {
    EXPECT_FALSE(skill.replaced);
    EXPECT_EQ(fs::path(skill.path).parent_path().parent_path(), user) << skill.name;
  }
  EXPECT_TRUE(fs::is_regular_file(user / "etc" / "scripts" / "run.sh"));
  EXPECT_FALSE(first->ref_name);
  auto second = install_repo_skills(request, user);
  ASSERT_TRUE(second.ok());
  for (const InstalledRepoSkill& skill : second->installed) EXPECT_TRUE(skill.replaced);
  EXPECT_EQ(json_compact_text(installed_skills_json({second->installed[0]})).substr(0, 8), "[{\"name\"");

  write_skill(repo / "dup", "..");
  EXPECT_EQ(error_of(install_repo_skills(request, user)),
            "duplicate skill name `..` found while installing repository");
  write_file(env.root() / "empty-body" / "s" / "SKILL.md", "---\nname: e\n---\n");
  EXPECT_TRUE(error_of(install_repo_skills({.source = (env.root() / "empty-body").string()}, user))
                  .starts_with("skill body is empty: "));
}

TEST(SkillInstaller, UninstallRemovesOnlyInstalledSkillFolders) {
  testing::TempEnv env;
  const fs::path user = env.root() / "user";
  write_skill(user / "my-skill");
  fs::create_symlink("/etc/hostname", user / "my-skill" / "link");
  fs::create_directories(user / "no-file");
  fs::create_directories(env.root() / "outside");
  write_skill(env.root() / "outside");
  fs::create_directory_symlink(env.root() / "outside", user / "out");
  write_skill(user / ".install-staging");
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {" ", "skill name must not be empty"},
      {"missing", "skill directory does not exist: " + (user / "missing").string()},
      {"no-file", "refusing to delete directory without SKILL.md: " + (user / "no-file").string()},
      {"out", "「" + (user / "out").string() + "」是一个链接，应用不经过链接读写或删除文件：请移走这个链接后再试"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(uninstall_skill_folder({.name = c.name}, user)), c.error) << c.name;
  EXPECT_TRUE(fs::exists(env.root() / "outside" / "SKILL.md"));
  EXPECT_TRUE(fs::exists(user / ".install-staging"));  // ".install-staging" maps to "-install-staging"
  auto removed = uninstall_skill_folder({.name = " my.skill "}, user);
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(removed->name, "my.skill");
  EXPECT_FALSE(fs::exists(user / "my-skill"));
  EXPECT_TRUE(fs::exists("/etc/hostname"));
}

// A bare repository served as plain files: git's dumb HTTP protocol.
class GitServer {
 public:
  explicit GitServer(const fs::path& root) {
    server_.set_mount_point("/", root.string());
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~GitServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A bare clone of `work` as "owner/repo.git" under "<root>/served", ready to
// be served as plain files; answers the served folder.
fs::path publish_bare_repository(const fs::path& work, const fs::path& root) {
  const fs::path served = root / "served";
  fs::create_directories(served / "owner");
  testing::run_test_git({"clone", "-q", "--bare", work.string(), (served / "owner" / "repo.git").string()}, root);
  testing::run_test_git({"update-server-info"}, served / "owner" / "repo.git");
  return served;
}

TEST(SkillInstaller, InstallsFromABareRepositoryOverLoopbackHttp) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  testing::ScopedLoopbackRepositories loopback;
  const fs::path work = env.root() / "work";
  write_skill(work / "skills" / "alpha", "Alpha");
  write_skill(work / "skills" / "beta");
  write_file(work / "README.md", "readme");
  fs::create_directories(work);
  const auto git = [](const std::vector<std::string>& args, const fs::path& dir) { testing::run_test_git(args, dir); };
  git({"init", "-q"}, work);
  git({"add", "."}, work);
  git({"commit", "-q", "-m", "one"}, work);
  git({"tag", "v1"}, work);
  write_skill(work / "skills" / "gamma");
  git({"add", "."}, work);
  git({"commit", "-q", "-m", "two"}, work);
  GitServer server(publish_bare_repository(work, env.root()));
  const fs::path user = env.root() / "user";

  auto by_url = install_repo_skills({.source = server.base() + "owner/repo.git"}, user);
  ASSERT_TRUE(by_url.ok()) << by_url.error();
  EXPECT_EQ(by_url->installed.size(), 3u);
  EXPECT_FALSE(fs::exists(user / ".install-staging" / "repo"));

  auto by_shorthand =
      install_repo_skills({.source = "owner/repo@v1", .paths = {"skills/beta"}, .github_base = server.base()}, user);
  ASSERT_TRUE(by_shorthand.ok()) << by_shorthand.error();
  ASSERT_EQ(by_shorthand->installed.size(), 1u);
  EXPECT_EQ(by_shorthand->installed[0].name, "beta");
  EXPECT_TRUE(by_shorthand->installed[0].replaced);
  EXPECT_EQ(by_shorthand->ref_name, "v1");

  auto tagged = install_repo_skills({.source = "owner/repo#v1", .github_base = server.base()}, env.root() / "user2");
  ASSERT_TRUE(tagged.ok()) << tagged.error();
  EXPECT_EQ(tagged->installed.size(), 2u);  // gamma came later
  auto missing = install_repo_skills({.source = "owner/none", .github_base = server.base()}, user);
  EXPECT_TRUE(error_of(missing).starts_with("git -c protocol.allow=never")) << error_of(missing);
}

// A repository whose "SKILL.md" sits at its root is the skill: the copy
// brings the skill's files and leaves out the repository's own ".git", from
// a checkout and from a local repository alike.
TEST(SkillInstaller, ARepositoryWhoseRootIsTheSkillBringsNoGitFolder) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  testing::ScopedLoopbackRepositories loopback;
  const fs::path work = env.root() / "work";
  write_skill(work, "Rooted");
  write_file(work / "scripts" / "run.sh", "echo");
  const auto git = [](const std::vector<std::string>& args, const fs::path& dir) { testing::run_test_git(args, dir); };
  git({"init", "-q"}, work);
  git({"add", "."}, work);
  git({"commit", "-q", "-m", "one"}, work);
  GitServer server(publish_bare_repository(work, env.root()));
  struct Case {
    const char* kind;
    std::string source;
  };
  for (const Case& c : {Case{"checkout", server.base() + "owner/repo.git"}, Case{"local", work.string()}}) {
    SCOPED_TRACE(c.kind);
    const fs::path user = env.root() / "user" / c.kind;
    auto installed = install_repo_skills({.source = c.source}, user);
    ASSERT_TRUE(installed.ok()) << installed.error();
    ASSERT_EQ(installed->installed.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(user / "Rooted" / "scripts" / "run.sh"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(user / "Rooted" / ".git")));
  }
}

std::vector<std::string> staging_entries(const fs::path& user) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(user / ".install-staging", ec))
    names.push_back(entry.path().filename().string());
  return names;
}

// A refused install leaves nothing in the staging folder: neither a partial
// copy nor a checkout, whose link to a file outside is removed as a link.
TEST(SkillInstaller, RefusedInstallsLeaveNoStaging) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  testing::ScopedLoopbackRepositories loopback;
  const fs::path user = env.root() / "user";

  // A local folder whose second skill holds a link: its copy is refused.
  const fs::path local = env.root() / "local";
  write_skill(local / "a");
  write_skill(local / "b");
  write_file(local / "b" / "notes.txt", "notes");
  fs::create_symlink("/etc/passwd", local / "b" / "passwd");
  EXPECT_EQ(error_of(install_repo_skills({.source = local.string()}, user)),
            "skill package contains symlink: " + (local / "b" / "passwd").string());
  EXPECT_EQ(staging_entries(user), std::vector<std::string>{});

  // A repository whose skill has an empty body, beside a link to /etc/passwd.
  const fs::path work = env.root() / "work";
  write_file(work / "skills" / "empty" / "SKILL.md", "---\nname: e\n---\n");
  fs::create_symlink("/etc/passwd", work / "skills" / "empty" / "passwd");
  write_file(work / "docs" / "README.md", "docs");
  const auto git = [](const std::vector<std::string>& args, const fs::path& dir) { testing::run_test_git(args, dir); };
  git({"init", "-q"}, work);
  git({"add", "."}, work);
  git({"commit", "-q", "-m", "one"}, work);
  GitServer server(publish_bare_repository(work, env.root()));
  EXPECT_TRUE(error_of(install_repo_skills({.source = server.base() + "owner/repo.git"}, user))
                  .starts_with("skill body is empty: "));
  EXPECT_EQ(staging_entries(user), std::vector<std::string>{});
  // A repository without skills.
  EXPECT_EQ(error_of(
                install_repo_skills({.source = "owner/repo", .paths = {"docs"}, .github_base = server.base()}, user)),
            "no SKILL.md files were found in the repository selection");
  EXPECT_EQ(staging_entries(user), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_regular_file("/etc/passwd"));
}

// At start the checkouts and copies of runs no longer alive go, and those
// an earlier process of this one's pid named before this one started; a
// backup (the only copy of a skill a killed run had moved aside), a live
// run's checkout and the copy this process is making (however long ago it
// last changed) stay.
TEST(SkillInstaller, StaleStagingIsRemovedAtStart) {
  testing::TempEnv env;
  const fs::path user = env.root() / "user";
  const std::string pid = testing::dead_pid_text();
  const fs::path staging = user / ".install-staging";
  const std::string mine = std::to_string(getpid());
  const std::string earlier_run = "skill-copy-" + mine + "-1700000000000-0";
  const std::string making = staging_name("skill-copy");
  for (const std::string& name : {"repo-" + pid + "-1", "skill-copy-" + pid + "-1", "skill-backup-" + pid + "-1",
                                  "repo-" + std::to_string(getppid()) + "-1", earlier_run, making})
    write_skill(staging / name);
  fs::create_symlink("/etc/passwd", staging / ("repo-" + pid + "-1") / "passwd");
  fs::last_write_time(staging / making, fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(remove_stale_skill_staging(*hold_skill_root(user)), 3u);
  std::vector<std::string> left = staging_entries(user);
  std::sort(left.begin(), left.end());
  std::vector<std::string> kept{"repo-" + std::to_string(getppid()) + "-1", "skill-backup-" + pid + "-1", making};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_TRUE(fs::is_regular_file("/etc/passwd"));
}

}  // namespace
}  // namespace zarvo
