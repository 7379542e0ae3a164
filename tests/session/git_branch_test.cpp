// The kept git branch of a folder against git itself: after each change a
// checkout can go through (first commit, checkouts, a tag that makes the
// name ambiguous, packed refs, a rename, worktrees, a repository made where
// there was none) the kept answer is git's new one; and git is started
// again only when something changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "helpers/child_process.h"
#include "session/git_branch.h"
#include "support/planted_entries.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

void git_in(const fs::path& folder, std::vector<std::string> args) {
  ChildProcessRequest request;
  request.argv = {"git", "-c", "user.email=t@example.invalid", "-c", "user.name=t"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.working_dir = folder.string();
  auto out = run_child_process(request);
  ASSERT_TRUE(out.ok() && out->success()) << (out.ok() ? out->stderr_bytes : out.error());
}

struct Step {
  const char* what;
  const char* folder;  // under the test's root
  std::function<void(const fs::path& root)> change;
  std::optional<std::string> branch;
};

TEST(KeptGitBranch, EachChangeOfTheCheckoutIsReadAgain) {
  TempEnv env;
  const fs::path root = fs::canonical(env.root());
  fs::create_directories(root / "repo" / "sub");
  fs::create_directories(root / "plain");
  auto in = [](const char* folder) {
    return [folder](std::vector<std::string> args) {
      return [folder, args](const fs::path& root) { git_in(root / folder, args); };
    };
  };
  auto repo = in("repo");
  const std::vector<Step> steps = {
      {"a folder in no repository", "repo", [](const fs::path&) {}, std::nullopt},
      {"a repository without a commit", "repo", repo({"init", "-q", "-b", "feature/x"}), std::nullopt},
      {"its first commit", "repo", repo({"commit", "-q", "--allow-empty", "-m", "one"}), "feature/x"},
      {"a subfolder of the checkout", "repo/sub", [](const fs::path&) {}, "feature/x"},
      {"a new branch checked out", "repo", repo({"checkout", "-q", "-b", "other"}), "other"},
      {"a tag of the same name", "repo", repo({"tag", "other"}), "heads/other"},
      {"the tag removed", "repo", repo({"tag", "-d", "other"}), "other"},
      {"a detached head", "repo", repo({"checkout", "-q", "--detach"}), "HEAD"},
      {"back on a branch", "repo", repo({"checkout", "-q", "feature/x"}), "feature/x"},
      {"refs packed", "repo", repo({"pack-refs", "--all"}), "feature/x"},
      {"the branch renamed", "repo", repo({"branch", "-m", "feature/x", "renamed"}), "renamed"},
      {"a worktree", "wt", repo({"worktree", "add", "-q", "../wt", "-b", "side"}), "side"},
      {"a checkout in the worktree", "wt", in("wt")({"checkout", "-q", "-b", "side2"}), "side2"},
      {"the main checkout after it", "repo", [](const fs::path&) {}, "renamed"},
      {"a repository made where there was none", "plain", in("plain")({"init", "-q", "-b", "late"}), std::nullopt},
      {"and its first commit", "plain", in("plain")({"commit", "-q", "--allow-empty", "-m", "one"}), "late"},
  };
  GitBranchCache cache;
  // Each change counts at once, so only the stamps tell the reads apart.
  cache.settle = std::chrono::nanoseconds(0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const fs::path folder = root / step.folder;
    if (fs::exists(folder)) (void)cached_git_branch_in(cache, folder);  // kept from before the change
    step.change(root);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(cached_git_branch_in(cache, folder), step.branch);
    EXPECT_EQ(git_branch_from_git(folder), step.branch);
  }
}

TEST(KeptGitBranch, GitStartsAgainOnlyWhenSomethingChanged) {
  TempEnv env;
  const fs::path root = fs::canonical(env.root());
  const fs::path repo = root / "repo";
  const fs::path other = root / "other";
  fs::create_directories(repo);
  fs::create_directories(other);
  git_in(repo, {"init", "-q", "-b", "main"});
  git_in(repo, {"commit", "-q", "--allow-empty", "-m", "one"});
  git_in(other, {"init", "-q", "-b", "elsewhere"});
  git_in(other, {"commit", "-q", "--allow-empty", "-m", "one"});

  // The branch reads this process started since the test began.
  const size_t before = git_branch_git_runs();
  auto reads = [&] { return git_branch_git_runs() - before; };
  testing::ScopedVariables variables;

  GitBranchCache cache;
  cache.settle = std::chrono::nanoseconds(0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cached_git_branch_in(cache, repo), "main");
  EXPECT_EQ(reads(), 1u);
  git_in(repo, {"checkout", "-q", "-b", "next"});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cached_git_branch_in(cache, repo), "next");
  EXPECT_EQ(reads(), 2u);

  // A variable that points git at another repository: git answers each time.
  variables.set("GIT_DIR", (other / ".git").string());
  EXPECT_EQ(cached_git_branch_in(cache, repo), "elsewhere");
  EXPECT_EQ(cached_git_branch_in(cache, repo), "elsewhere");
  EXPECT_EQ(reads(), 4u);
  variables.unset("GIT_DIR");

  // Files changed a moment ago may change again within the same stamp:
  // until they have settled each answer serves once.
  GitBranchCache fresh;
  fresh.settle = std::chrono::hours(1);
  EXPECT_EQ(cached_git_branch_in(fresh, repo), "next");
  EXPECT_EQ(cached_git_branch_in(fresh, repo), "next");
  EXPECT_EQ(reads(), 6u);
}

// git stands here for whatever it may start from a repository the agent's
// commands write (a workspace's ".git/config" can name an fsmonitor, a
// pager, an ssh command): a "git" first on PATH that tries to write into the
// repository and read the user's key. On its road it reaches neither, and git's answer is the branch.
TEST(KeptGitBranch, GitNamesTheBranchOnTheConfinedRoad) {
  TempEnv env;
  const fs::path root = fs::canonical(env.root());
  const fs::path repo = root / "repo";
  fs::create_directories(repo / "sub");
  git_in(repo, {"init", "-q", "-b", "main"});
  git_in(repo, {"commit", "-q", "--allow-empty", "-m", "one"});
  const fs::path key = env.home() / ".ssh" / "id_test";
  testing::write_file(key, "secret key");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::optional<std::string> real_git;
  for (size_t start = 0; !real_git && start <= path.size();) {
    const size_t end = std::min(path.find(':', start), path.size());
    const fs::path candidate = fs::path(path.substr(start, end - start)) / "git";
    if (::access(candidate.c_str(), X_OK) == 0) real_git = candidate.string();
    start = end + 1;
  }
  ASSERT_TRUE(real_git);
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  testing::write_file(bin / "git", "#!/bin/sh\ntouch '" + (repo / ".git" / "planted").string() +
                                       "' 2>/dev/null\nif cat '" + key.string() +
                                       "' >/dev/null 2>&1; then echo leaked; exit 0; fi\n"
                                       "exec '" +
                                       *real_git + "' \"$@\"\n");
  fs::permissions(bin / "git", fs::perms::owner_all);
  testing::ScopedVariables variables;
  variables.set("PATH", bin.string() + ":" + path);

  GitBranchCache cache;
  EXPECT_EQ(cached_git_branch_in(cache, repo / "sub"), "main");
  EXPECT_EQ(git_branch_from_git(repo), "main");
  EXPECT_FALSE(fs::exists(repo / ".git" / "planted"));
  EXPECT_EQ(testing::read_file(key), "secret key");
}

// The agent's commands write the workspace, its ".git" too: a pipe there
// holds no read of the app's (nor git, which is then not asked), a huge file
// is read no further than a line, and a link to a checkout of the person's
// gives no branch of theirs. Each read is waited for as a turn is; a read
// still held on a pipe then is let go by opening the pipe for writing.
TEST(KeptGitBranch, APipeAHugeFileOrALinkInTheFolderGivesNoBranchAndHoldsNothingUp) {
  TempEnv env;
  const fs::path root = fs::canonical(env.root());
  const fs::path ws = root / "ws";
  const fs::path persons = root / "home" / "repo";
  fs::create_directories(ws);
  fs::create_directories(persons);
  git_in(persons, {"init", "-q", "-b", "persons-branch"});
  git_in(persons, {"commit", "-q", "--allow-empty", "-m", "one"});
  using testing::PlantedEntry;
  struct Row {
    fs::path place;
    PlantedEntry planted;
  };
  std::vector<Row> rows;
  for (const char* place :
       {".git/commondir", ".git/HEAD", ".git/refs/heads/main", ".git/config", ".git/packed-refs", ".git"})
    for (PlantedEntry planted : {PlantedEntry::Pipe, PlantedEntry::SparseFile, PlantedEntry::LinkToFile})
      rows.push_back({place, planted});
  rows.push_back({".git/refs", PlantedEntry::LinkToFolder});
  rows.push_back({".git/refs/heads", PlantedEntry::LinkToFolder});
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(testing::planted_entry_name(row.planted)) + " at " + row.place.string());
    fs::remove_all(ws / ".git");
    git_in(ws, {"init", "-q", "-b", "main"});
    git_in(ws, {"commit", "-q", "--allow-empty", "-m", "one"});
    GitBranchCache cache;
    ASSERT_EQ(cached_git_branch_in(cache, ws), "main");
    const fs::path at = ws / row.place;
    // Theirs: the same name in the person's checkout (their branch for the ref).
    const fs::path theirs =
        persons / (row.place == ".git/refs/heads/main" ? fs::path(".git/refs/heads/persons-branch") : row.place);
    if (!testing::plant_entry(at, row.planted, theirs)) return;
    for (bool kept : {false, true}) {
      std::optional<std::optional<std::string>> answer = testing::read_ended<std::optional<std::string>>(
          [&cache, ws, kept] { return kept ? cached_git_branch_in(cache, ws) : git_branch_from_git(ws); }, at);
      if (!answer) {
        ADD_FAILURE() << "the read was still held";
        continue;
      }
      EXPECT_EQ(*answer, std::nullopt) << (kept ? "kept" : "git");
    }
  }
}

}  // namespace
}  // namespace zarvo
