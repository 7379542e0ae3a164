// Planning touches nothing: no store, file or network.
#include "cli_runtime/install_plans.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_status_values.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string install_bin_dir(const CliEnvironmentRecord& environment) {
  return (fs::path(environment.root_path) / "bin").string();
}

Result<CliInstallPlan> build_cargo_install_plan(const std::string& spec, const CliEnvironmentRecord& environment) {
  const std::string trimmed = trim_text(spec);
  if (trimmed.empty()) return make_error("spec is required for cli install");
  CliInstallPlan plan;
  plan.argv = {"cargo", "install", "--root", environment.root_path, trimmed};
  plan.summary = "Install " + trimmed + " with cargo into " + install_bin_dir(environment);
  return plan;
}

Result<CliInstallPlan> build_binary_install_plan(const std::string& spec, const CliEnvironmentRecord& environment,
                                                 const std::string& tool_name) {
  const std::string url = trim_text(spec);
  if (url.rfind("https://", 0) != 0) return make_error("binary install requires an https URL");
  // The name becomes a file of the bin folder: no path may hide in it.
  if (!is_plain_name(tool_name)) return make_error("binary install requires a plain tool name");
  const std::string target = (fs::path(install_bin_dir(environment)) / tool_name).string();
  CliInstallPlan plan;
  plan.argv = {"curl",  "--proto", "=https", "--proto-redir",     "=https", "--max-filesize", "1G", "--max-time", "900",
               "-fsSL", url,       "-o",     target + ".download"};
  plan.summary = "Download binary " + url + " into " + install_bin_dir(environment);
  return plan;
}

Result<CliInstallPlan> build_install_plan(CliInstallMethod method, const std::string& spec,
                                          const CliEnvironmentRecord& environment, const std::string& tool_name) {
  const std::string trimmed = trim_text(spec);
  const std::string root = environment.root_path;
  const std::string bin = install_bin_dir(environment);
  auto plan = [&](std::vector<std::string> argv, const char* with, std::map<std::string, std::string> env) {
    return CliInstallPlan{std::move(argv), "Install " + trimmed + " with " + with + " into " + bin, std::move(env)};
  };
  if (method == CliInstallMethod::kManual) return make_error("manual install must be performed by the user");
  if (method == CliInstallMethod::kBinary) {
    if (trimmed.rfind("http://", 0) != 0 && trimmed.rfind("https://", 0) != 0)
      return make_error("binary install currently supports only direct download URLs");
    return build_binary_install_plan(trimmed, environment, tool_name);
  }
  if (trimmed.empty()) return make_error("spec is required for cli install");
  switch (method) {
    case CliInstallMethod::kNpm:
      return plan({"npm", "install", "--prefix", root, "--no-save", trimmed}, "npm", {{"npm_config_prefix", root}});
    case CliInstallMethod::kPnpm: return plan({"pnpm", "add", "--dir", root, trimmed}, "pnpm", {{"PNPM_HOME", bin}});
    case CliInstallMethod::kPython:
      // A Debian Python lays a prefix out beneath "<prefix>/local" unless
      // told its system layout: the scripts then go to the environment's
      // bin, which is on its PATH, and the modules to
      // "lib/python3/dist-packages", which is on its PYTHONPATH. Other
      // Pythons ignore the variable and use bin and lib/pythonX.Y/site-packages.
      return plan({"python3", "-m", "pip", "install", "--prefix", root, trimmed}, "pip",
                  {{"DEB_PYTHON_INSTALL_LAYOUT", "deb_system"}});
    case CliInstallMethod::kUv:
      return plan({"uv", "tool", "install", trimmed}, "uv",
                  {{"UV_TOOL_DIR", (fs::path(root) / "uv-tools").string()}, {"UV_TOOL_BIN_DIR", bin}});
    case CliInstallMethod::kGo: return plan({"go", "install", trimmed}, "go install", {{"GOBIN", bin}});
    case CliInstallMethod::kCargo:
    default: return build_cargo_install_plan(trimmed, environment);
  }
}

std::map<std::string, std::string> package_cache_environment(const CliEnvironmentRecord& environment) {
  const fs::path root = environment.root_path;
  auto in = [&](const char* relative) { return (root / relative).string(); };
  return {{"HOME", root.string()},
          {"XDG_CACHE_HOME", in(".cache")},
          {"XDG_CONFIG_HOME", in(".config")},
          {"npm_config_cache", in(".npm-cache")},
          {"npm_config_audit", "false"},
          {"npm_config_fund", "false"},
          {"npm_config_update_notifier", "false"},
          {"PIP_CACHE_DIR", in(".cache/pip")},
          {"UV_CACHE_DIR", in(".cache/uv")},
          {"CARGO_HOME", in(".cargo")},
          {"GOPATH", in("go")},
          {"GOMODCACHE", in("go/pkg/mod")},
          {"GOCACHE", in(".cache/go-build")}};
}

std::string install_summary_text(const std::string& tool_name, CliExecutionStatus status, CliToolHealth health) {
  switch (status) {
    case CliExecutionStatus::kPending: return "安装已排队：" + tool_name;
    case CliExecutionStatus::kAwaitingEscalation: return "安装 " + tool_name + " 需要你批准，批准后开始安装";
    case CliExecutionStatus::kRunning: return "安装进行中：" + tool_name;
    case CliExecutionStatus::kCompleted:
      return health == CliToolHealth::kReady ? "安装完成：" + tool_name
                                             : "安装命令完成，但未检测到 " + tool_name + " 可执行文件";
    case CliExecutionStatus::kFailed: return "安装失败：" + tool_name;
    case CliExecutionStatus::kCancelled: break;
  }
  return "安装已取消：" + tool_name;
}

namespace {

// What a package manager's failure says, compared in ASCII lower case, and
// what it means in the person's words.
struct KnownInstallFailure {
  std::vector<std::string_view> said;
  const char* meaning;
};

const std::vector<KnownInstallFailure>& known_install_failures() {
  static const std::vector<KnownInstallFailure> known = {
      {{"read-only file system"},
       "安装需要在软件包文件夹里写入构建文件，但这个文件夹在工作区外，只能只读地交给安装；请把软件包放进工作区后再安装"},
      {{"does not exist", "no such file or directory", "enoent"}, "找不到你填写的软件包：那个文件或文件夹不存在"},
      {{"is not installable", "neither 'setup.py' nor 'pyproject.toml'", "setup.py\" or \"setup.cfg\" not found"},
       "这个文件夹不是 Python 软件包：里面没有 setup.py 或 pyproject.toml"},
      {{"temporary failure in name resolution", "name or service not known", "could not resolve",
        "failed to establish a new connection", "connection refused", "network is unreachable", "eai_again",
        "enotfound", "econnrefused", "getaddrinfo"},
       "连不上软件源：没有网络，或软件源的地址无法解析"},
      {{"could not find a version that satisfies", "no matching distribution found", "e404", "404 not found"},
       "软件源里没有这个软件包或这个版本"},
  };
  return known;
}

const char* manager_name(CliInstallMethod method) {
  switch (method) {
    case CliInstallMethod::kNpm: return "npm";
    case CliInstallMethod::kPnpm: return "pnpm";
    case CliInstallMethod::kPython: return "pip";
    case CliInstallMethod::kUv: return "uv";
    case CliInstallMethod::kCargo: return "cargo";
    case CliInstallMethod::kGo: return "go";
    default: return "安装程序";
  }
}

// The manager's last error line: pip's "ERROR: …", npm's "npm ERR! …",
// cargo's "error: …", else the last line it wrote.
std::string last_error_line(const std::string& text) {
  std::string last;
  std::string last_error;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim_text(text.substr(start, end - start));
    if (!line.empty()) {
      last = line;
      const std::string lower = text_ascii_lower(line);
      if (lower.starts_with("error") || lower.starts_with("npm err!") || lower.starts_with("fatal")) last_error = line;
    }
    start = end + 1;
  }
  return last_error.empty() ? last : last_error;
}

// The last line a package's own build wrote, where pip framed its output
// ("╰─> [N lines of output]" … "[end of output]"): the package's reason,
// which pip's generic closing lines ("error: metadata-generation-failed")
// only point back at.
std::string package_build_line(const std::string& text) {
  std::string found;
  bool inside = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim_text(text.substr(start, end - start));
    if (line.ends_with("lines of output]")) inside = true;
    else if (line == "[end of output]") inside = false;
    else if (inside && !line.empty()) found = line;
    start = end + 1;
  }
  return found;
}

}  // namespace

std::string install_failure_reason(CliInstallMethod method, const std::string& stdout_text,
                                   const std::string& stderr_text) {
  const std::string said = text_ascii_lower(stdout_text + "\n" + stderr_text);
  for (const KnownInstallFailure& failure : known_install_failures())
    for (std::string_view words : failure.said)
      if (said.find(words) != std::string::npos) return failure.meaning;
  constexpr size_t kLineChars = 300;
  if (method == CliInstallMethod::kPython || method == CliInstallMethod::kUv) {
    std::string own = package_build_line(stderr_text);
    if (own.empty()) own = package_build_line(stdout_text);
    if (!own.empty()) return "软件包的构建说：" + text_cut_with_ellipsis(own, kLineChars);
  }
  std::string line = last_error_line(stderr_text);
  if (line.empty()) line = last_error_line(stdout_text);
  if (line.empty()) return std::string();
  line = text_cut_with_ellipsis(line, kLineChars);
  return std::string(manager_name(method)) + " 说：" + line;
}

Json cli_install_result_to_value(const CliInstallResult& result) {
  auto text_or_null = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); };
  return Json{{"success", result.success},
              {"installed", result.installed},
              {"installId", result.install_id},
              {"status", cli_execution_status_to_value(result.status)},
              {"environmentId", result.environment_id},
              {"toolId", text_or_null(result.tool_id)},
              {"toolName", text_or_null(result.tool_name)},
              {"installMethod", cli_install_method_to_value(result.install_method)},
              {"spec", trim_text(result.spec)},
              {"summary", result.summary},
              {"execution", result.execution ? cli_execution_record_to_value(*result.execution) : Json(nullptr)},
              {"tool", result.tool ? cli_tool_record_to_value(*result.tool) : Json(nullptr)}};
}

}  // namespace zarvo
