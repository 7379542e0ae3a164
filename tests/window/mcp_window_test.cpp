// The MCP view in the real window under Xvfb: a stored server (switched off,
// never approved) listed as awaiting approval, a bad name refused, the
// server switched on through the dialog that shows what would run and what
// it will reach (the
// refusal's notice gone once it is on), then its detail, its tools, a test
// call of "echo" and the server in the edit form; a server whose script lies
// in the workspace switched on through a dialog that says it runs in the
// sandbox, that its approval covers its script and the modules beside it,
// and leaves the network off until the person allows it; once the agent's
// command rewrites that script, its row, the panel and the diagnostics say
// its files changed, and its button asks again.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "mcp/mcp_code_copy.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

// "boxed", a stored stdio server (switched off, never approved) that runs
// `script` with the system's Python.
McpServerRecord script_server(const std::filesystem::path& script) {
  McpServerRecord boxed;
  boxed.id = "boxed";
  boxed.name = "boxed";
  boxed.enabled = false;
  boxed.transport = "stdio";
  boxed.command = "/usr/bin/python3";
  boxed.args = std::vector<std::string>{script.string()};
  return boxed;
}

// A server whose script lies in a workspace folder named with U+202E: the
// launch dialog shows its argument and the note on its code with the
// override as its escape, never the character that would reorder the line.
TEST(McpWindow, TheLaunchDialogShowsEveryCharacterOfTheNamesItRuns) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  AppStore store = testing::initial_local_store();
  const std::filesystem::path script =
      env.home() / ".zarvo" / "spaces" / "default" / "tools" / "re\u202Eyp.crs" / "srv.py";
  std::filesystem::create_directories(script.parent_path());
  std::filesystem::copy_file(std::filesystem::path(ZARVO_MCP_FIXTURES) / "py_server" / "srv.py", script);
  store.mcp_servers.push_back(script_server(script));
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=mcp-launch-names", 60);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the MCP view is not checked";
  EXPECT_EQ(result["dialogShown"], true) << line;
  const std::string folder = script.parent_path().parent_path().string() + "/re\\u202eyp.crs/srv.py";
  EXPECT_EQ(result["args"], Json::array({"$'" + folder + "'"})) << line;
  ASSERT_EQ(result["code"].size(), 1u) << line;
  const std::string code = result["code"][0].get<std::string>();
  EXPECT_NE(code.find("$'" + folder), std::string::npos) << line;
  // The row names the server's words the same way, and the statement the
  // script by its plain name.
  EXPECT_EQ(result["row"], "/usr/bin/python3 $'" + folder + "'") << line;
  ASSERT_TRUE(result["statement"].is_string()) << line;
  EXPECT_NE(result["statement"].get<std::string>().find("脚本 srv.py 和它旁边的模块"), std::string::npos) << line;
  EXPECT_EQ(line.find("\u202E"), std::string::npos) << line;
  EXPECT_EQ(result["closed"], true) << line;
}

TEST(McpWindow, SwitchesAServerOnThroughTheDialogAndCallsATool) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  AppStore store = testing::initial_local_store();
  McpServerRecord trial;
  trial.id = "trial";
  trial.name = "trial";
  trial.enabled = false;
  trial.transport = "stdio";
  trial.command = "node";
  trial.args = std::vector<std::string>{std::string(ZARVO_MCP_FIXTURES) + "/trial_server.mjs"};
  trial.env = std::map<std::string, std::string>{{"TRIAL_SECRET", "hidden-value"}};
  store.mcp_servers.push_back(trial);
  const std::filesystem::path boxed_script =
      env.home() / ".zarvo" / "spaces" / "default" / "tools" / "boxed" / "srv.py";
  std::filesystem::create_directories(boxed_script.parent_path());
  std::filesystem::copy_file(std::filesystem::path(ZARVO_MCP_FIXTURES) / "py_server" / "srv.py", boxed_script);
  store.mcp_servers.push_back(script_server(boxed_script));
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=mcp", 90, 0,
                                                     "const boxedScript = " + Json(boxed_script.string()).dump() + ";");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the MCP view is not checked";
  Json& mcp = result["mcp"];
  EXPECT_EQ(mcp["name"], "trial") << line;
  EXPECT_EQ(mcp["statusBefore"], "等待批准") << line;
  ASSERT_TRUE(mcp["diagnostics"].is_array()) << line;
  EXPECT_EQ(mcp["diagnostics"].dump().find("Runtime"), std::string::npos) << line;
  EXPECT_NE(std::find(mcp["diagnostics"].begin(), mcp["diagnostics"].end(), "MCP · trial · 未启用"),
            mcp["diagnostics"].end())
      << line;
  for (const char* tool : {"内置工具 · 命令行 · ", "内置工具 · 资源读取 · ", "内置工具 · 工作流 · "}) {
    EXPECT_NE(mcp["diagnostics"].dump().find(tool), std::string::npos) << tool << line;
  }
  EXPECT_EQ(mcp["refusal"], "MCP server name may only contain ASCII letters, numbers, '-' and '_'") << line;
  EXPECT_EQ(mcp["dialogProgram"], "node") << line;
  EXPECT_EQ(mcp["dialogArgs"], Json::array({std::string(ZARVO_MCP_FIXTURES) + "/trial_server.mjs"})) << line;
  EXPECT_EQ(mcp["dialogEnv"], "TRIAL_SECRET") << line;
  // What the server will reach: outside the workspace, all the user reaches.
  EXPECT_EQ(mcp["dialogReach"], "它不在沙箱中运行：以你的身份运行，能读写你能读写的文件，可以联网。") << line;
  EXPECT_EQ(line.find("hidden-value"), std::string::npos) << line;
  EXPECT_EQ(mcp["detail"], "已连接 trial（协议 2024-11-05） · 工具 8 个 · 资源 0 个 · 资源模板 0 个 · 保持连接")
      << line;
  EXPECT_EQ(mcp["tools"].size(), 8u) << line;
  EXPECT_EQ(mcp["statusAfter"].get<std::string>().rfind("已连接 · 工具 8", 0), 0u) << line;
  EXPECT_EQ(mcp["noticeAfter"], nullptr) << line;
  EXPECT_EQ(mcp["callResult"], "Echo: hi") << line;
  EXPECT_EQ(mcp["editTitle"], "编辑 trial") << line;
  EXPECT_EQ(mcp["editArgs"], std::string(ZARVO_MCP_FIXTURES) + "/trial_server.mjs") << line;
  EXPECT_EQ(mcp["envHidden"], true) << line;
  // The workspace server runs confined, with the network only once allowed.
  EXPECT_NE(mcp["boxedReach"].get<std::string>().find("在沙箱中运行"), std::string::npos) << line;
  // Its approval covers the script and the modules beside it.
  ASSERT_EQ(mcp["boxedCode"].size(), 1u) << line;
  const std::string code = mcp["boxedCode"][0].get<std::string>();
  EXPECT_EQ(code.rfind("将运行沙箱可写目录中的脚本 " + boxed_script.string(), 0), 0u) << line;
  EXPECT_NE(code.find("及其所在目录中的模块；这些文件改动后需要重新批准"), std::string::npos) << line;
  // In the open the dialog says it in one plain statement: the script by its
  // name, that the agent can change it and that a change asks again, and
  // when to cancel; the note with its path and digest waits behind 详情.
  EXPECT_EQ(mcp["boxedCodeBehindDetails"], true) << line;
  ASSERT_TRUE(mcp["boxedOpenText"].is_string()) << line;
  const std::string open = mcp["boxedOpenText"].get<std::string>();
  for (const char* hidden : {"沙箱可写目录", "SHA-256", "需要重新批准"})
    EXPECT_EQ(open.find(hidden), std::string::npos) << hidden << line;
  ASSERT_TRUE(mcp["boxedStatement"].is_string()) << line;
  const std::string statement = mcp["boxedStatement"].get<std::string>();
  EXPECT_NE(statement.find("脚本 " + boxed_script.filename().string() + " 和它旁边的模块"), std::string::npos) << line;
  EXPECT_NE(statement.find("助手可以改动"), std::string::npos) << line;
  EXPECT_NE(statement.find("会再次询问你"), std::string::npos) << line;
  ASSERT_TRUE(mcp["boxedRefuse"].is_string()) << line;
  EXPECT_NE(mcp["boxedRefuse"].get<std::string>().find("请取消"), std::string::npos) << line;
  EXPECT_EQ(mcp["boxedNetworkAsked"], false) << line;
  EXPECT_EQ(mcp["boxedNetworkOff"], "它不能联网，也连不到本机上的其他服务。") << line;
  EXPECT_EQ(mcp["boxedNetworkOn"].get<std::string>().rfind("它可以联网", 0), 0u) << line;
  // The bound it names is the copy's own.
  static_assert(kMcpCodeCopyEntryLimit == 100000 && kMcpCodeCopyByteLimit == 1024ull * 1024 * 1024,
                "the MCP dialog names the copy's bound: change its words with it");
  EXPECT_NE(mcp["boxedNetworkOn"].get<std::string>().find("超过 100,000 个文件和文件夹或 1,024 MB"), std::string::npos)
      << line;
  EXPECT_NE(mcp["boxedStatus"].get<std::string>().find("沙箱中运行，可联网"), std::string::npos) << line;
  // With the network it sees no workspace: the dialog says only that.
  ASSERT_TRUE(mcp["boxedReachNetworked"].is_string()) << line;
  EXPECT_EQ(mcp["boxedReachNetworked"].get<std::string>().find("只能读写工作区和命令环境"), std::string::npos) << line;
  EXPECT_NE(mcp["boxedReachNetworked"].get<std::string>().find("在沙箱中运行"), std::string::npos) << line;
  EXPECT_NE(mcp["boxedReach"].get<std::string>().find("只能读写工作区和命令环境"), std::string::npos) << line;
  EXPECT_EQ(mcp["boxedDetailBefore"].get<std::string>().rfind("已连接 ", 0), 0u) << line;

  // Its files changed: the row says why with the button that asks again,
  // and the panel and the diagnostics follow the row.
  EXPECT_EQ(mcp["changedStatus"], "它的文件已改动，需要重新批准") << line;
  ASSERT_TRUE(mcp["changedButtons"].is_array()) << line;
  EXPECT_NE(std::find(mcp["changedButtons"].begin(), mcp["changedButtons"].end(), Json("重新批准")),
            mcp["changedButtons"].end())
      << line;
  EXPECT_EQ(mcp["changedDetail"], "它的文件已改动，需要重新批准") << line;
  EXPECT_EQ(mcp["changedTools"], 0) << line;
  EXPECT_EQ(mcp["changedDiagnostic"], "MCP · boxed · 需要重新批准") << line;
  EXPECT_EQ(mcp["changedAsks"], true) << line;
}

}  // namespace
}  // namespace zarvo
