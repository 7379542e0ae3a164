// Install plans: cargo's spec kept whole, the binary download over https
// only with its bounded curl command into a ".download" file of bin, and
// the install answer's keys.
#include <gtest/gtest.h>

#include "cli_runtime/install_plans.h"
#include "cli_runtime/policy.h"

namespace zarvo {
namespace {

TEST(CliInstallPlans, CargoAndBinary) {
  CliEnvironmentRecord environment;
  environment.root_path = "/r";
  auto cargo = build_cargo_install_plan("  ripgrep --locked ", environment).value();
  EXPECT_EQ(cargo.argv, (std::vector<std::string>{"cargo", "install", "--root", "/r", "ripgrep --locked"}));
  EXPECT_EQ(cargo.summary, "Install ripgrep --locked with cargo into /r/bin");
  EXPECT_TRUE(cargo.env.empty());
  EXPECT_EQ(build_cargo_install_plan("   ", environment).error(), "spec is required for cli install");

  auto binary = build_binary_install_plan(" https://example.test/rg#sha256=ab ", environment, "rg").value();
  EXPECT_EQ(binary.argv, (std::vector<std::string>{"curl", "--proto", "=https", "--proto-redir", "=https",
                                                   "--max-filesize", "1G", "--max-time", "900", "-fsSL",
                                                   "https://example.test/rg#sha256=ab", "-o", "/r/bin/rg.download"}));
  EXPECT_EQ(binary.summary, "Download binary https://example.test/rg#sha256=ab into /r/bin");
  for (const char* spec : {"http://example.test/rg", "HTTPS://example.test/rg", "ftp://example.test/rg", ""})
    EXPECT_EQ(build_binary_install_plan(spec, environment, "rg").error(), "binary install requires an https URL")
        << spec;
  for (const char* name : {"", "..", "../evil", "a/b"})
    EXPECT_EQ(build_binary_install_plan("https://example.test/x", environment, name).error(),
              "binary install requires a plain tool name")
        << name;
  // The download itself needs network, so it waits for approval like any URL.
  CliExecuteRequest request;
  request.argv = binary.argv;
  EXPECT_TRUE(evaluate_cli_escalation_need(request, std::string("/ws"), "/r")->requested_permissions.network);
}

TEST(CliInstallPlans, EveryMethodAndItsNetworkApproval) {
  CliEnvironmentRecord environment;
  environment.root_path = "/r";
  using Env = std::map<std::string, std::string>;
  struct Case {
    CliInstallMethod method;
    std::vector<std::string> argv;
    Env env;
    const char* summary;
  };
  const Case cases[] = {
      {CliInstallMethod::kNpm,
       {"npm", "install", "--prefix", "/r", "--no-save", "cowsay"},
       {{"npm_config_prefix", "/r"}},
       "Install cowsay with npm into /r/bin"},
      {CliInstallMethod::kPnpm,
       {"pnpm", "add", "--dir", "/r", "cowsay"},
       {{"PNPM_HOME", "/r/bin"}},
       "Install cowsay with pnpm into /r/bin"},
      {CliInstallMethod::kPython,
       {"python3", "-m", "pip", "install", "--prefix", "/r", "cowsay"},
       {{"DEB_PYTHON_INSTALL_LAYOUT", "deb_system"}},
       "Install cowsay with pip into /r/bin"},
      {CliInstallMethod::kUv,
       {"uv", "tool", "install", "cowsay"},
       {{"UV_TOOL_BIN_DIR", "/r/bin"}, {"UV_TOOL_DIR", "/r/uv-tools"}},
       "Install cowsay with uv into /r/bin"},
      {CliInstallMethod::kCargo,
       {"cargo", "install", "--root", "/r", "cowsay"},
       {},
       "Install cowsay with cargo into /r/bin"},
      {CliInstallMethod::kGo,
       {"go", "install", "cowsay"},
       {{"GOBIN", "/r/bin"}},
       "Install cowsay with go install into /r/bin"},
  };
  for (const Case& c : cases) {
    auto plan = build_install_plan(c.method, "  cowsay ", environment, "cowsay");
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan->argv, c.argv);
    EXPECT_EQ(plan->env, c.env);
    EXPECT_EQ(plan->summary, c.summary);
    EXPECT_EQ(build_install_plan(c.method, " \t", environment, "cowsay").error(), "spec is required for cli install");
    // Every install downloads: it waits for the user's approval.
    CliExecuteRequest request;
    request.argv = plan->argv;
    auto need = evaluate_cli_escalation_need(request, std::string("/ws"), "/r");
    ASSERT_TRUE(need.has_value()) << c.summary;
    EXPECT_TRUE(need->requested_permissions.network) << c.summary;
  }
  EXPECT_EQ(build_install_plan(CliInstallMethod::kManual, "x", environment, "x").error(),
            "manual install must be performed by the user");
  for (const char* spec : {"  ", "ftp://x", "HTTPS://x", "rg"})
    EXPECT_EQ(build_install_plan(CliInstallMethod::kBinary, spec, environment, "rg").error(),
              "binary install currently supports only direct download URLs")
        << spec;
  // http:// is a URL, but downloads are taken over https only.
  EXPECT_EQ(build_install_plan(CliInstallMethod::kBinary, "http://", environment, "rg").error(),
            "binary install requires an https URL");
  EXPECT_TRUE(build_install_plan(CliInstallMethod::kBinary, " https://h/rg ", environment, "rg").ok());
}

TEST(CliInstallPlans, CacheVariablesStayInTheRoot) {
  CliEnvironmentRecord environment;
  environment.root_path = "/r";
  const std::map<std::string, std::string> want{
      {"CARGO_HOME", "/r/.cargo"},
      {"GOCACHE", "/r/.cache/go-build"},
      {"GOMODCACHE", "/r/go/pkg/mod"},
      {"GOPATH", "/r/go"},
      {"HOME", "/r"},
      {"PIP_CACHE_DIR", "/r/.cache/pip"},
      {"UV_CACHE_DIR", "/r/.cache/uv"},
      {"XDG_CACHE_HOME", "/r/.cache"},
      {"XDG_CONFIG_HOME", "/r/.config"},
      {"npm_config_audit", "false"},
      {"npm_config_cache", "/r/.npm-cache"},
      {"npm_config_fund", "false"},
      {"npm_config_update_notifier", "false"},
  };
  EXPECT_EQ(package_cache_environment(environment), want);
}

TEST(CliInstallPlans, Summaries) {
  struct Case {
    CliExecutionStatus status;
    CliToolHealth health;
    const char* want;
  } cases[] = {
      {CliExecutionStatus::kPending, CliToolHealth::kMissing, "安装已排队：rg"},
      {CliExecutionStatus::kAwaitingEscalation, CliToolHealth::kMissing, "安装 rg 需要你批准，批准后开始安装"},
      {CliExecutionStatus::kRunning, CliToolHealth::kUnknown, "安装进行中：rg"},
      {CliExecutionStatus::kCompleted, CliToolHealth::kReady, "安装完成：rg"},
      {CliExecutionStatus::kCompleted, CliToolHealth::kMissing, "安装命令完成，但未检测到 rg 可执行文件"},
      {CliExecutionStatus::kFailed, CliToolHealth::kReady, "安装失败：rg"},
      {CliExecutionStatus::kCancelled, CliToolHealth::kReady, "安装已取消：rg"},
  };
  for (const Case& c : cases) EXPECT_EQ(install_summary_text("rg", c.status, c.health), c.want);
}

// A failed install's reason in the person's words where the app knows the
// failure, else the package manager's own last error line.
TEST(CliInstallPlans, FailureReasons) {
  struct Case {
    CliInstallMethod method;
    const char* out;
    const char* err;
    const char* want;
  } cases[] = {
      {CliInstallMethod::kPython, "",
       "ERROR: Invalid requirement: '/ws/pkg'\nHint: It looks like a path. File '/ws/pkg' does not exist.\n",
       "找不到你填写的软件包：那个文件或文件夹不存在"},
      {CliInstallMethod::kPython, "",
       "ERROR: Directory '/ws/x' is not installable. Neither 'setup.py' nor 'pyproject.toml' found.\n",
       "这个文件夹不是 Python 软件包：里面没有 setup.py 或 pyproject.toml"},
      {CliInstallMethod::kPython, "      error: could not create 'build': Read-only file system\n", "",
       "安装需要在软件包文件夹里写入构建文件，但这个文件夹在工作区外，只能只读地交给安装；请把软件包放进工作区后再安装"},
      {CliInstallMethod::kPython, "",
       "WARNING: Retrying ... NewConnectionError: Failed to establish a new connection: [Errno -3] Temporary failure "
       "in name resolution\nERROR: Could not find a version that satisfies the requirement rg\n",
       "连不上软件源：没有网络，或软件源的地址无法解析"},
      {CliInstallMethod::kPython, "", "ERROR: No matching distribution found for nosuch==9\n",
       "软件源里没有这个软件包或这个版本"},
      {CliInstallMethod::kNpm, "", "npm ERR! code E404\nnpm ERR! 404 Not Found - GET https://registry/x\n",
       "软件源里没有这个软件包或这个版本"},
      {CliInstallMethod::kPython, "Processing ./pkg\n", "ERROR: Some other trouble\n  its detail\n",
       "pip 说：ERROR: Some other trouble"},
      // A build that failed says the package's own last line, not pip's
      // generic one after it; the whole output stays for 详情.
      {CliInstallMethod::kPython, "",
       "  error: subprocess-exited-with-error\n\n  × Getting requirements to build wheel did not run successfully.\n"
       "  │ exit code: 1\n  ╰─> [3 lines of output]\n      running egg_info\n      setup.py: 缺少依赖 libfoo\n\n"
       "      [end of output]\n\n  note: This error originates from a subprocess, and is likely not a problem with "
       "pip.\nerror: metadata-generation-failed\n\n× Encountered error while generating package metadata.\n╰─> See "
       "above for output.\n",
       "软件包的构建说：setup.py: 缺少依赖 libfoo"},
      {CliInstallMethod::kCargo, "", "   Compiling x\nwarning: unused\n", "cargo 说：warning: unused"},
      {CliInstallMethod::kPython, "", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(install_failure_reason(c.method, c.out, c.err), c.want) << c.err;
}

TEST(CliInstallPlans, ResultKeys) {
  CliInstallResult result;
  result.spec = " x ";
  Json value = cli_install_result_to_value(result);
  EXPECT_EQ(value.size(), 12u);
  EXPECT_EQ(value["spec"], "x");
  EXPECT_EQ(value["installMethod"], "manual");
  EXPECT_TRUE(value["execution"].is_null());
}

}  // namespace
}  // namespace zarvo
