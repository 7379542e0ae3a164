// The tool channels over a real store with a script tool in ~/.local/bin
// that prints a version and a help listing: detection by id, the discovery
// limit, inspection storing one tool and one manifest, the tool-id form,
// verification, and the bounds on what one call may probe.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app_state/store_access.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_store.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "cli_channel_calls.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class CliToolChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    const fs::path bin = fs::path(std::getenv("HOME")) / ".local" / "bin";
    fs::create_directories(bin);
    testing::write_file(bin / "zarvotool",
                        "#!/bin/sh\ncase \"$1\" in\n  --version) echo 'zarvotool 1.2.3';;\n"
                        "  *) printf 'Usage: zarvotool <command>\\n\\nCommands:\\n  build   Build it\\n"
                        "  serve   Serve it\\n';;\nesac\n");
    ::chmod((bin / "zarvotool").c_str(), 0755);
    root = fs::path(current_workspace_root(*state).value());
    fs::create_directories(root);
  }
  void TearDown() override { testing::wait_background_runs_end(); }
  Json done(std::string_view channel, const Json& payload) { return testing::cli_done(*state, channel, payload); }
  std::string failed(std::string_view channel, const Json& payload) {
    return testing::cli_failed(*state, channel, payload);
  }
  size_t stored_tools() {
    return with_store(*state, [](const AppStore& s) { return store_list<CliToolRecord>(s).size(); }).value();
  }
  size_t stored_manifests() {
    return with_store(*state, [](const AppStore& s) { return store_list<CliToolManifestRecord>(s).size(); }).value();
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  std::unique_ptr<AppState> state;
  fs::path root;
};

TEST_F(CliToolChannels, DetectKeysById) {
  Json detected = done("cli-runtime:detect", {{"commands", {" zarvotool ", "", "zarvotool", "no-such-tool-x"}}});
  EXPECT_EQ(detected["success"], true);
  ASSERT_EQ(detected["tools"].size(), 2u) << detected.dump();
  EXPECT_EQ(detected["tools"][0]["id"], "cli-tool-no-such-tool-x");
  EXPECT_EQ(detected["tools"][0]["health"], "missing");
  EXPECT_EQ(detected["tools"][1]["health"], "ready");
  EXPECT_EQ(detected["tools"][1]["version"], "zarvotool 1.2.3");
  EXPECT_EQ(stored_tools(), 0u);
  EXPECT_EQ(done("cli-runtime:detect", {{"commands", {" ", ""}}})["tools"], Json::array());
  Json many = Json::array();
  for (int i = 0; i < 101; ++i) many.push_back("t" + std::to_string(i));
  EXPECT_EQ(failed("cli-runtime:detect", {{"commands", many}}), "too many commands: at most 100");
}

TEST_F(CliToolChannels, DiscoverLimits) {
  Json one = done("cli-runtime:discover", {{"query", " zarvotool "}, {"limit", 0}});
  EXPECT_EQ(one["limit"], 1);
  EXPECT_EQ(one["query"], "zarvotool");
  ASSERT_EQ(one["tools"].size(), 1u) << one.dump();
  EXPECT_EQ(one["truncated"], true);
  EXPECT_EQ(one["tools"][0]["executable"], "zarvotool");
  Json wide = done("cli-runtime:discover", {{"query", "zarvotool"}, {"limit", 1000}});
  EXPECT_EQ(wide["limit"], 500);
  EXPECT_EQ(wide["truncated"], false);
  EXPECT_TRUE(done("cli-runtime:discover", {{"query", "  "}})["query"].is_null());
  EXPECT_TRUE(done("cli-runtime:list-tools", Json::object()).is_array());
}

// A program that ran is marked with the time it last started, also when the
// search folders hold more tools than the listing reads before it (it is
// then listed after them); one that did not run is not marked.
TEST_F(CliToolChannels, ListedToolsSayWhenTheyLastRan) {
  // The home's own bin folder comes first in the search folders: with 500
  // tools of its own the listing ends before the system's folders.
  const fs::path bin = fs::path(std::getenv("HOME")) / ".local" / "bin";
  for (int i = 0; i < 500; ++i) {
    const fs::path path = bin / ("tool-" + std::to_string(1000 + i));
    testing::write_file(path, "#!/bin/sh\necho ran\n");
    ::chmod(path.c_str(), 0755);
  }
  Json run = done("cli-runtime:execute", {{"argv", {"printf", "ran"}}, {"cwd", root.string()}});
  ASSERT_TRUE(run.contains("id")) << run.dump();

  Json listed = done("cli-runtime:list-tools", Json::object());
  ASSERT_TRUE(listed.is_array());
  EXPECT_EQ(listed.size(), 501u);
  const Json* ran = nullptr;
  for (const Json& tool : listed) {
    if (tool["executable"] == "printf") ran = &tool;
    if (tool["executable"] != "printf") {
      EXPECT_FALSE(tool.contains("lastUsedAt")) << tool.dump();
    }
    EXPECT_EQ(tool["resolvedPath"].get<std::string>().rfind("/usr/", 0) == 0, tool["executable"] == "printf")
        << tool.dump();
  }
  ASSERT_NE(ran, nullptr) << listed.back().dump();
  ASSERT_TRUE((*ran)["lastUsedAt"].is_number()) << ran->dump();
  EXPECT_GT((*ran)["lastUsedAt"].get<int64_t>(), 0);
}

TEST_F(CliToolChannels, InspectStoresOneToolAndOneManifest) {
  EXPECT_TRUE(done("cli-runtime:inspect", Json::object()).is_null());
  EXPECT_TRUE(done("cli-runtime:inspect", {{"command", " "}, {"name", ""}}).is_null());
  Json tool = done("cli-runtime:inspect", {{"command", "zarvotool"}, {"toolId", "cli-tool-other"}});
  EXPECT_EQ(tool["id"], "cli-tool-zarvotool");
  EXPECT_EQ(tool["health"], "ready");
  EXPECT_EQ(tool["metadata"]["commandCount"], 2) << tool.dump();
  EXPECT_EQ(tool["metadata"]["supportsVersionFlag"], true);
  EXPECT_TRUE(tool["metadata"].contains("hostShell"));
  EXPECT_EQ(tool["manifestId"], "cli-manifest-zarvotool");
  Json again = done("cli-runtime:inspect", {{"toolId", "cli-tool-zarvotool"}});
  EXPECT_EQ(again["id"], "cli-tool-zarvotool");
  EXPECT_EQ(stored_tools(), 1u);
  EXPECT_EQ(stored_manifests(), 1u);
  // The bare prefix is a tool id that names nothing.
  EXPECT_TRUE(done("cli-runtime:inspect", {{"toolId", "cli-tool-"}}).is_null());
}

TEST_F(CliToolChannels, VerifyAFinishedExecution) {
  Json run = done("cli-runtime:execute", {{"argv", {"printf", "hello"}}, {"cwd", root.string()}});
  Json verified = done("cli-runtime:verify",
                       {{"executionId", run["id"]}, {"rules", {{{"type", "output_contains"}, {"text", "hello"}}}}});
  EXPECT_EQ(verified["success"], true) << verified.dump();
  EXPECT_EQ(verified["status"], "passed");
  Json wrong = done("cli-runtime:verify",
                    {{"executionId", run["id"]}, {"rules", {{{"type", "output_contains"}, {"text", "nope"}}}}});
  EXPECT_EQ(wrong["success"], false);
  EXPECT_EQ(failed("cli-runtime:verify", {{"executionId", " x"}}), "cli execution not found:  x");
}

TEST_F(CliToolChannels, DiagnoseDescribesWithoutRunning) {
  EXPECT_EQ(failed("cli-runtime:diagnose", {{"command", "  "}}), "cli diagnose requires command");
  EXPECT_EQ(failed("cli-runtime:diagnose", {{"command", "zarvotool"}, {"environmentId", "cli-env-none"}}),
            "cli environment not found: cli-env-none");
  Json ready = done("cli-runtime:diagnose", {{"command", " zarvotool "}, {"cwd", "   "}, {"executionMode", "managed"}});
  EXPECT_EQ(ready["command"], "zarvotool");
  EXPECT_EQ(ready["canResolve"], true);
  EXPECT_EQ(ready["summary"], "zarvotool 将以 managed 模式运行");
  EXPECT_EQ(ready["cwd"], ready["environment"]["rootPath"]);
  EXPECT_EQ(ready["willUseSandbox"], ready["sandbox"]["backend"] == "bwrap");
  EXPECT_TRUE(ready["tool"]["version"].is_null());  // no version probe
  Json missing = done("cli-runtime:diagnose", {{"command", "no-such-tool-x"}});
  EXPECT_EQ(missing["canResolve"], false);
  EXPECT_EQ(missing["summary"], "未在当前执行环境 PATH 中找到 no-such-tool-x");
  EXPECT_TRUE(missing["permissions"].is_object());
  EXPECT_FALSE(missing.dump().find("\"PATH\"") != std::string::npos) << "variables leaked";
}

TEST_F(CliToolChannels, EnvironmentsByScope) {
  Json app = done("cli-runtime:create-environment", Json::object());
  EXPECT_EQ(app["scope"], "app-global");
  Json task = done("cli-runtime:create-environment", {{"scope", "task-ephemeral"}, {"taskId", " t1 "}});
  EXPECT_EQ(task["scope"], "task-ephemeral");
  EXPECT_EQ(failed("cli-runtime:create-environment", {{"scope", "task-ephemeral"}, {"taskId", " "}}),
            "taskId is required for task-ephemeral environment");
  // In the array form a scope stands under no key, so only the stored word reads.
  EXPECT_EQ(failed("cli-runtime:create-environment", Json::array({"workspace-local"})),
            "unknown variant `workspace-local`, expected one of `app_global`, `workspace_local`, `task_ephemeral`");
  Json workspace = done("cli-runtime:create-environment", Json::array({"workspace_local"}));
  EXPECT_EQ(workspace["scope"], "workspace-local");
  EXPECT_EQ(workspace["workspaceRoot"], root.string());
  EXPECT_EQ(done("cli-runtime:create-environment", Json::object())["id"], app["id"]);  // ensured once
  Json listed = done("cli-runtime:list-environments", Json::object());
  ASSERT_EQ(listed.size(), 3u);
  for (const Json& environment : listed)
    EXPECT_EQ(environment["scope"].get<std::string>().find('_'), std::string::npos);
}

}  // namespace
}  // namespace zarvo
