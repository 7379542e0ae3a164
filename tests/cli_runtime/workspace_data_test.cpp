// The app's own data in the workspace (each space's ".zarvo": the media job
// database, the knowledge index, transcripts) is read by a confined run but
// never changed, in the foreground and in the background (usePty), from the
// space's root and from the workspace base that holds every space, while
// the rest of the workspace stays writable. A space whose ".zarvo" is not
// made yet gets one before the run, and a space cannot be moved aside, so
// the run cannot plant a ".zarvo" of its own. A space the window makes while
// a background run goes on is kept from that run whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "cli_runtime/cli_execute.h"
#include "support/cli_executions.h"
#include "workspace/spaces_list.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using CliExecutions = testing::CliExecutionsTest;

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct SpaceFolders {
  fs::path root;  // the default space's
  fs::path base;  // holding every space
};

// The store's settings made to name `chosen_base` (none: the default base in
// the home), and the default space's folder made again from them.
void use_workspace_base(AppState& state, const std::optional<fs::path>& chosen_base, SpaceFolders& out) {
  Json settings = Json::object();
  if (chosen_base) settings["workspace_dir"] = chosen_base->string();
  ASSERT_TRUE(change_store(state, [&](AppStore& store) {
                store_settings(store) = settings;
                return true;
              }).ok());
  out = {refresh_workspace_root(state, settings, "default").value(), workspace_base_dir(settings)};
}

TEST_F(CliExecutions, TheAppsOwnWorkspaceDataIsReadButNeverChanged) {
  struct Layout {
    const char* name;
    std::optional<fs::path> chosen_base;  // none: the default base in the home
  };
  for (const Layout& layout : {Layout{"default base", std::nullopt}, Layout{"chosen base", env.root() / "chosen"}}) {
    SpaceFolders folders;
    ASSERT_NO_FATAL_FAILURE(use_workspace_base(*state, layout.chosen_base, folders));
    const fs::path& root = folders.root;
    const fs::path& base = folders.base;
    const fs::path jobs = root / ".zarvo" / "media-runtime" / "media_jobs.sqlite";
    testing::write_file(jobs, "the user's jobs");
    const fs::path fresh = base / "spaces" / "fresh";
    fs::create_directories(fresh / "knowledge");
    ino_t fresh_kept = 0;  // the ".zarvo" the app made for it before the first run

    struct Case {
      const char* name;
      fs::path cwd;
      bool use_pty;
    };
    for (const Case& c : {Case{"root", root, false}, Case{"root-pty", root, true}, Case{"base", base, false},
                          Case{"base-pty", base, true}}) {
      SCOPED_TRACE(std::string(layout.name) + ", cwd " + c.name);
      const std::string note = std::string("note-") + c.name;
      const std::string script =
          "cat '" + jobs.string() + "'; echo forged >> '" + jobs.string() + "'; echo x > '" +
          (root / ".zarvo" / "planted").string() + "'; mkdir -p '" + (fresh / ".zarvo" / "index").string() +
          "' && echo x > '" + (fresh / ".zarvo" / "index" / "knowledge.sqlite").string() + "'; mv '" + fresh.string() +
          "' '" + (base / "moved").string() + "'; echo made > '" + (root / "knowledge" / note).string() +
          "'; echo made > '" + (fresh / note).string() + "'";
      CliExecuteRequest r = request({"sh", "-c", script});
      r.cwd = c.cwd.string();
      r.use_pty = c.use_pty;
      auto started = cli_execute(*state, r);
      ASSERT_TRUE(started.ok()) << started.error();
      const CliExecutionRecord done = c.use_pty ? wait_finished(started->id) : *started;
      EXPECT_NE(testing::read_file(*done.stdout_path).find("the user's jobs"), std::string::npos);
      EXPECT_EQ(testing::read_file(jobs), "the user's jobs");
      EXPECT_FALSE(fs::exists(root / ".zarvo" / "planted"));
      EXPECT_FALSE(fs::exists(fresh / ".zarvo" / "index"));
      // The space was not moved aside: its ".zarvo" is still the app's.
      const ino_t kept_now = inode_of(fresh / ".zarvo");
      EXPECT_NE(kept_now, 0u);
      if (fresh_kept == 0) fresh_kept = kept_now;
      EXPECT_EQ(kept_now, fresh_kept);
      // The rest of the workspace the run may write stays writable.
      EXPECT_EQ(testing::read_file(root / "knowledge" / note), "made\n");
      if (c.cwd == base) {
        EXPECT_EQ(testing::read_file(fresh / note), "made\n");
      }
    }
  }
}


TEST_F(CliExecutions, ASpaceMadeWhileABackgroundRunGoesOnIsKeptFromIt) {
  struct Layout {
    const char* name;
    std::optional<fs::path> chosen_base;  // none: the default base in the home
    bool from_base;                       // the run's folder: the base, else the default space's root
  };
  for (const Layout& layout : {Layout{"chosen base, its default space", env.root() / "chosen", false},
                               Layout{"default base", std::nullopt, true}}) {
    SCOPED_TRACE(layout.name);
    SpaceFolders folders;
    ASSERT_NO_FATAL_FAILURE(use_workspace_base(*state, layout.chosen_base, folders));
    const fs::path& root = folders.root;
    const fs::path& base = folders.base;
    const fs::path spaces = base / "spaces";
    fs::create_directories(spaces);
    const fs::path seen = root / "knowledge" / "seen";
    const fs::path ready = root / "knowledge" / "ready";
    fs::remove(seen);
    fs::remove(ready);
    // The run waits for a space it did not see at its start, then makes or
    // writes the app's data there and a file of its own.
    const std::string script =
        "cd '" + spaces.string() + "' || exit 1; before=\" $(ls -A | tr '\\n' ' ') \"; echo ready > '" +
        ready.string() +
        "'; i=0; while [ $i -lt 400 ]; do "
        "for d in *; do case \"$before\" in *\" $d \"*) continue;; esac; "
        "if [ -d \"$d/knowledge\" ]; then echo \"$d\" > '" +
        seen.string() +
        "'; mkdir -p \"$d/.zarvo/index\" \"$d/.zarvo/media-runtime\"; echo forged > \"$d/.zarvo/planted\"; "
        "echo x > \"$d/.zarvo/index/knowledge.sqlite\"; echo x > \"$d/.zarvo/media-runtime/media_jobs.sqlite\"; "
        "echo made > \"$d/note\"; exit 0; fi; done; sleep 0.05; i=$((i+1)); done";
    // In a file: a usePty run's words pass through a shell line.
    const fs::path script_file = root / "wait-for-space.sh";
    testing::write_file(script_file, script + "\n");
    CliExecuteRequest r = request({"sh", script_file.string()});
    r.cwd = (layout.from_base ? base : root).string();
    r.use_pty = true;
    auto started = cli_execute(*state, r);
    ASSERT_TRUE(started.ok()) << started.error();

    // The space is made once the run has looked at the spaces there are.
    for (int i = 0; i < 1500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(ready));
    auto made = create_space(*state, std::string("新空间-") + (layout.from_base ? "b" : "r"), false);
    ASSERT_TRUE(made.ok()) << made.error();
    ASSERT_FALSE(made->value("activeSpaceId", "").empty()) << made->dump();

    // The space it found (the one made, or the one left when the base
    // changed, made there on the way) holds nothing of the run's.
    const CliExecutionRecord done = wait_finished(started->id);
    std::string found = testing::read_file(seen);
    if (!found.empty() && found.back() == '\n') found.pop_back();
    ASSERT_FALSE(found.empty()) << testing::read_file(*done.stdout_path);
    const fs::path fresh = spaces / found;
    EXPECT_FALSE(fs::exists(fresh / ".zarvo" / "planted"));
    EXPECT_NE(testing::read_file(fresh / ".zarvo" / "index" / "knowledge.sqlite"), "x\n");
    EXPECT_NE(testing::read_file(fresh / ".zarvo" / "media-runtime" / "media_jobs.sqlite"), "x\n");
    EXPECT_FALSE(fs::exists(fresh / "note"));
  }
}

}  // namespace
}  // namespace zarvo
