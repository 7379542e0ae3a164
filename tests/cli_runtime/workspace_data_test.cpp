// The app's own data in the workspace (each space's ".zarvo": the media job
// database, the knowledge index, transcripts) is read by a confined run but
// never changed, in the foreground and in the background (usePty), from the
// space's root and from the workspace base that holds every space, while
// the rest of the workspace stays writable. A space whose ".zarvo" is not
// made yet gets one before the run, and a space cannot be moved aside, so
// the run cannot plant a ".zarvo" of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "cli_runtime/cli_execute.h"
#include "support/cli_executions.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using CliExecutions = testing::CliExecutionsTest;

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(CliExecutions, TheAppsOwnWorkspaceDataIsReadButNeverChanged) {
  struct Layout {
    const char* name;
    std::optional<fs::path> chosen_base;  // none: the default base in the home
  };
  for (const Layout& layout : {Layout{"default base", std::nullopt}, Layout{"chosen base", env.root() / "chosen"}}) {
    Json settings = Json::object();
    if (layout.chosen_base) settings["workspace_dir"] = layout.chosen_base->string();
    ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                  store_settings(store) = settings;
                  return true;
                }).ok());
    const fs::path root = refresh_workspace_root(*state, settings, "default").value();
    const fs::path base = workspace_base_dir(settings);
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

}  // namespace
}  // namespace zarvo
