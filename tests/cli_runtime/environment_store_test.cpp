// Managed environments over a real store and data folder: the three
// scopes' ids, folders and metadata, re-ensuring keeps what it should, and
// the rule order and notes of the environment choice.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app_state/store_access.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/environment_store.h"
#include "helpers/file_hash.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class CliEnvironments : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
  }
  fs::path environments() const { return env.app_data() / "cli-runtime" / "environments"; }
  void set_metadata(const std::string& id, const Json& metadata) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      for (auto& record : store_list<CliEnvironmentRecord>(store))
        if (record.id == id) record.metadata = metadata;
      return true;
    }));
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  std::unique_ptr<AppState> state;
};

TEST_F(CliEnvironments, ReEnsuringKeepsCreationToolsAndForeignKeys) {
  auto first = ensure_cli_environment(*state, CliEnvironmentScope::kAppGlobal, std::nullopt, std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->id, "cli-env-app-global");
  const fs::path root = environments() / "app-global";
  EXPECT_EQ(first->root_path, root.string());
  EXPECT_EQ(first->path_entries,
            (std::vector<std::string>{(root / "bin").string(), (root / "node_modules/.bin").string()}));
  struct stat st {};
  ASSERT_EQ(::stat((root / "node_modules" / ".bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(first->metadata, (Json{{"scopeKey", "app-global"}}));

  ASSERT_TRUE(add_environment_tool(*state, first->id, "cli-tool-x").ok());
  set_metadata(first->id, Json{{"scopeKey", "old"}, {"mine", 1}});
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    store_list<CliEnvironmentRecord>(store)[0].created_at = 5;
    return true;
  }));
  auto second = ensure_cli_environment(*state, CliEnvironmentScope::kAppGlobal, std::nullopt, std::nullopt).value();
  EXPECT_EQ(second.created_at, 5);
  EXPECT_EQ(second.installed_tool_ids, (std::vector<std::string>{"cli-tool-x"}));
  EXPECT_EQ(second.metadata, (Json{{"scopeKey", "app-global"}, {"mine", 1}}));
  EXPECT_GE(second.updated_at, first->updated_at);
  EXPECT_EQ(list_cli_environments(*state).value().size(), 1u);

  set_metadata(first->id, Json("text"));
  EXPECT_EQ(ensure_cli_environment(*state, CliEnvironmentScope::kAppGlobal, std::nullopt, std::nullopt)->metadata,
            (Json{{"scopeKey", "app-global"}}));
}

// The environment is the agent's commands' to write: a link they left in
// place of its node_modules or bin stays as it is, and ensuring the
// environment again makes no folder in the place the link points to.
TEST_F(CliEnvironments, ALinkInPlaceOfAnEnvironmentsFolderIsNotMadeThrough) {
  for (const char* linked : {"node_modules", "bin"}) {
    SCOPED_TRACE(linked);
    ASSERT_TRUE(ensure_cli_environment(*state, CliEnvironmentScope::kAppGlobal, std::nullopt, std::nullopt).ok());
    const fs::path root = environments() / "app-global";
    const fs::path elsewhere = env.home() / ("Private-" + std::string(linked));
    fs::create_directories(elsewhere);
    fs::remove_all(root / linked);
    fs::create_directory_symlink(elsewhere, root / linked);
    (void)ensure_cli_environment(*state, CliEnvironmentScope::kAppGlobal, std::nullopt, std::nullopt);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << (fs::directory_iterator(elsewhere)->path());
    EXPECT_TRUE(fs::is_symlink(root / linked));
    fs::remove(root / linked);
  }
}

// A link left at an environment's root, or at the folder of its scope on
// the way (a confined server writes the whole folder of environments): the
// environment is refused with the link's words, and nothing is made where
// the link leads.
TEST_F(CliEnvironments, ALinkAtAnEnvironmentsRootIsNotMadeThrough) {
  struct Row {
    const char* name;
    CliEnvironmentScope scope;
    std::optional<std::string> workspace;
    std::optional<std::string> task;
    // The part of the root below the environments' folder replaced by the link.
    int depth;
  };
  const std::string workspace = (env.root() / "ws").string();
  const Row rows[] = {
      {"app-global root", CliEnvironmentScope::kAppGlobal, std::nullopt, std::nullopt, 1},
      {"workspace root", CliEnvironmentScope::kWorkspaceLocal, workspace, std::nullopt, 2},
      {"workspace scope folder", CliEnvironmentScope::kWorkspaceLocal, workspace, std::nullopt, 1},
      {"task root", CliEnvironmentScope::kTaskEphemeral, workspace, std::string("task-1"), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto made = ensure_cli_environment(*state, row.scope, row.workspace, row.task);
    ASSERT_TRUE(made.ok()) << made.error();
    const fs::path inner = fs::path(made->root_path).lexically_relative(environments());
    fs::path linked = environments();
    int part = 0;
    for (const fs::path& name : inner)
      if (part++ < row.depth) linked /= name;
    const fs::path elsewhere = env.home() / "Private";
    fs::create_directories(elsewhere);
    fs::remove_all(linked);
    fs::create_directory_symlink(elsewhere, linked);
    auto again = ensure_cli_environment(*state, row.scope, row.workspace, row.task);
    EXPECT_FALSE(again.ok());
    if (!again.ok()) {
      EXPECT_NE(again.error().find("是一个链接"), std::string::npos) << again.error();
    }
    EXPECT_TRUE(fs::is_empty(elsewhere)) << fs::directory_iterator(elsewhere)->path();
    EXPECT_TRUE(fs::is_symlink(linked));
    fs::remove(linked);
    fs::remove_all(elsewhere);
  }
}

TEST_F(CliEnvironments, WorkspaceHashAndTaskSlug) {
  const std::string root = "D:\\work";
  const std::string hash = sha256_text_hex(root).substr(0, 16);
  auto workspace = ensure_cli_environment(*state, CliEnvironmentScope::kWorkspaceLocal, root, std::nullopt).value();
  EXPECT_EQ(workspace.id, "cli-env-workspace-" + hash);
  EXPECT_EQ(workspace.root_path, (environments() / "workspace" / hash).string());
  EXPECT_EQ(workspace.workspace_root, root);
  EXPECT_EQ(workspace.metadata, (Json{{"scopeKey", "workspace-local"}, {"workspaceHash", hash}}));

  auto task = ensure_cli_environment(*state, CliEnvironmentScope::kTaskEphemeral, std::nullopt, "run/7").value();
  EXPECT_EQ(task.id, "cli-env-task-run-7");
  EXPECT_TRUE(fs::is_directory(environments() / "ephemeral" / "run-7" / "bin"));
  EXPECT_EQ(task.metadata["taskId"], "run/7");

  EXPECT_EQ(ensure_cli_environment(*state, CliEnvironmentScope::kWorkspaceLocal, std::nullopt, std::nullopt).error(),
            "workspace-local environment requires workspace_root");
  EXPECT_EQ(ensure_cli_environment(*state, CliEnvironmentScope::kTaskEphemeral, std::nullopt, std::nullopt).error(),
            "task-ephemeral environment requires task_id");
}

TEST_F(CliEnvironments, ResolutionRulesInOrder) {
  auto global = resolve_tool_environment(*state, {}).value();
  EXPECT_EQ(global.environment.id, "cli-env-app-global");
  EXPECT_EQ(global.note, "defaulted to app-global environment");
  EXPECT_FALSE(global.reused);
  EXPECT_TRUE(resolve_tool_environment(*state, {}).value().reused);

  auto workspace = ensure_cli_environment(*state, CliEnvironmentScope::kWorkspaceLocal, "/ws", std::nullopt).value();
  ASSERT_TRUE(add_environment_tool(*state, workspace.id, "cli-tool-t").ok());
  ASSERT_TRUE(add_environment_tool(*state, "cli-env-app-global", "cli-tool-t").ok());
  ASSERT_TRUE(add_environment_tool(*state, workspace.id, "cli-tool-w").ok());
  EXPECT_FALSE(add_environment_tool(*state, workspace.id, "   ").value().has_value());

  struct Case {
    CliEnvironmentQuery query;
    std::string id_or_error;
    std::string note;
  };
  CliEnvironmentQuery both;
  both.environment_id = " " + workspace.id + " ";
  both.tool_id = "cli-tool-t";
  CliEnvironmentQuery unknown;
  unknown.environment_id = "cli-env-none";
  unknown.tool_id = "cli-tool-t";
  CliEnvironmentQuery tool;
  tool.tool_id = " cli-tool-t ";
  CliEnvironmentQuery tool_w;
  tool_w.tool_id = "cli-tool-w";
  CliEnvironmentQuery isolated;
  isolated.task_id = "t1";
  isolated.isolate = true;
  CliEnvironmentQuery task_without;
  task_without.scope = CliEnvironmentScope::kTaskEphemeral;
  task_without.task_id = "  ";
  CliEnvironmentQuery rooted;
  rooted.workspace_root = " /ws ";
  for (const Case& c : {Case{both, workspace.id, "explicit environment id: " + workspace.id},
                        Case{unknown, "cli environment not found: cli-env-none", ""},
                        Case{tool, "cli-env-app-global", "reused existing environment for tool: cli-tool-t"},
                        Case{tool_w, workspace.id, "reused existing environment for tool: cli-tool-w"},
                        Case{isolated, "cli-env-task-t1", "resolved isolated task environment for t1"},
                        Case{task_without, "task-ephemeral environment requires taskId", ""},
                        Case{rooted, workspace.id, "resolved workspace-local environment for /ws"}}) {
    auto resolved = resolve_tool_environment(*state, c.query);
    if (c.note.empty()) {
      ASSERT_FALSE(resolved.ok()) << c.id_or_error;
      EXPECT_EQ(resolved.error(), c.id_or_error);
      continue;
    }
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    EXPECT_EQ(resolved->environment.id, c.id_or_error);
    EXPECT_EQ(resolved->note, c.note);
  }
}

}  // namespace
}  // namespace zarvo
