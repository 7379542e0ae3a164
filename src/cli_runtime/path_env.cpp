// Building PATH lists: every list is built with `push_unique_text`, so an
// entry appears once, where it first appeared.
#include "cli_runtime/path_env.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr size_t kPathPreviewCount = 12;

bool exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

const std::string* set_value(const CliVariables& vars, const char* name) {
  auto it = vars.find(name);
  if (it == vars.end() || trim_view(it->second).empty()) return nullptr;
  return &it->second;
}

std::vector<std::string> node_version_bins(const fs::path& home) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(home / ".nvm" / "versions" / "node", ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  std::vector<std::string> out;
  for (const auto& name : names) out.push_back((home / ".nvm" / "versions" / "node" / name / "bin").string());
  return out;
}

// The pieces of a PATH text between its ":", untrimmed.
std::vector<std::string> path_pieces(std::string_view rest) {
  std::vector<std::string> out;
  while (true) {
    const size_t colon = rest.find(':');
    out.emplace_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

// The minor version of a folder named "python3.N", else none.
std::optional<int> python_minor(const std::string& name) {
  constexpr std::string_view kStem = "python3.";
  if (!name.starts_with(kStem) || name.size() == kStem.size() || name.size() > kStem.size() + 3) return std::nullopt;
  int minor = 0;
  for (char c : std::string_view(name).substr(kStem.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    minor = minor * 10 + (c - '0');
  }
  return minor;
}

std::vector<std::string> first_entries(const std::vector<std::string>& list) {
  return {list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kPathPreviewCount))};
}

}  // namespace

void push_unique_text(std::vector<std::string>& list, const std::string& text) {
  if (trim_view(text).empty()) return;
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  list.push_back(text);
}

std::vector<std::string> split_path_variable(const CliVariables& vars) {
  std::vector<std::string> out;
  auto it = vars.find("PATH");
  if (it == vars.end()) return out;
  for (const auto& piece : path_pieces(it->second))
    if (!trim_view(piece).empty()) out.push_back(trim_text(piece));
  return out;
}

std::vector<std::string> extra_bin_dirs(const CliVariables& vars) {
  const fs::path home = home_dir();
  std::vector<std::string> candidates;
  for (const char* sub : {".local", ".cargo", ".npm-global", ".bun", ".deno", "go"})
    candidates.push_back((home / sub / "bin").string());
  if (const std::string* nvm = set_value(vars, "NVM_BIN")) candidates.push_back(*nvm);
  for (auto& bin : node_version_bins(home)) candidates.push_back(std::move(bin));
  if (const std::string* volta = set_value(vars, "VOLTA_HOME"))
    candidates.push_back((fs::path(*volta) / "bin").string());
  else candidates.push_back((home / ".volta" / "bin").string());
  if (const std::string* fnm = set_value(vars, "FNM_MULTISHELL_PATH"))
    candidates.push_back((fs::path(*fnm) / "bin").string());
  candidates.push_back((home / ".asdf" / "shims").string());
  std::vector<std::string> out;
  for (const auto& dir : candidates)
    if (exists(dir)) push_unique_text(out, dir);
  return out;
}

std::vector<std::string> environment_python_module_dirs(const std::string& root) {
  std::vector<std::string> out;
  if (trim_view(root).empty()) return out;
  const fs::path lib = fs::path(root) / "lib";
  std::error_code ec;
  if (fs::is_directory(lib / "python3" / "dist-packages", ec))
    out.push_back((lib / "python3" / "dist-packages").string());
  std::vector<std::pair<int, std::string>> versioned;
  fs::directory_iterator it(lib, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<int> minor = python_minor(name);
    std::error_code dir_ec;
    if (minor && fs::is_directory(it->path() / "site-packages", dir_ec))
      versioned.emplace_back(*minor, (it->path() / "site-packages").string());
  }
  std::sort(versioned.begin(), versioned.end(), std::greater<>());
  for (auto& [minor, dir] : versioned) push_unique_text(out, dir);
  return out;
}

DetectionSearchDirs detection_search_dirs(const CliVariables& vars) {
  DetectionSearchDirs dirs;
  dirs.extra_bin = extra_bin_dirs(vars);
  for (const auto& dir : dirs.extra_bin) push_unique_text(dirs.search, dir);
  for (const auto& dir : split_path_variable(vars)) push_unique_text(dirs.search, dir);
  return dirs;
}

CliVariables environment_process_vars(const CliVariables& host, const CliEnvironmentRecord& environment,
                                      const CliVariables* overrides) {
  CliVariables vars = host;
  std::vector<std::string> path;
  for (const auto& entry : environment.path_entries) push_unique_text(path, entry);
  for (const auto& dir : extra_bin_dirs(host)) push_unique_text(path, dir);
  if (auto it = host.find("PATH"); it != host.end())
    for (const auto& piece : path_pieces(it->second)) push_unique_text(path, piece);
  vars["PATH"] = join_texts(path, ":");
  // What a pip install laid out is importable, as its scripts on PATH are
  // runnable: a script's "import" finds its package.
  std::vector<std::string> modules = environment_python_module_dirs(environment.root_path);
  if (!modules.empty()) {
    if (auto it = host.find("PYTHONPATH"); it != host.end())
      for (const auto& piece : path_pieces(it->second)) push_unique_text(modules, piece);
    vars["PYTHONPATH"] = join_texts(modules, ":");
  }
  vars["ZARVO_CLI_ENVIRONMENT_ID"] = environment.id;
  vars["ZARVO_CLI_ENVIRONMENT_ROOT"] = environment.root_path;
  if (overrides)
    for (const auto& [name, value] : *overrides) vars[name] = value;
  return vars;
}

EffectiveEnvironment build_effective_environment(const HostShellEnvSnapshot& snapshot,
                                                 const CliEnvironmentRecord* environment,
                                                 const CliVariables* overrides) {
  EffectiveEnvironment out;
  if (environment) {
    out.vars = environment_process_vars(snapshot.vars, *environment, overrides);
    out.environment_id = environment->id;
  } else {
    out.vars = snapshot.vars;
    if (overrides)
      for (const auto& [name, value] : *overrides) out.vars[name] = value;
  }
  out.host_path_entries_count = split_path_variable(snapshot.vars).size();
  out.effective_path_preview = first_entries(split_path_variable(out.vars));
  out.host_shell = snapshot.path;
  out.login_shell_loaded = snapshot.login_shell_loaded;
  out.fallback_used = snapshot.fallback_used;
  return out;
}

Json effective_environment_to_value(const EffectiveEnvironment& environment) {
  return Json{{"environmentId", environment.environment_id ? Json(*environment.environment_id) : Json(nullptr)},
              {"hostShell", environment.host_shell ? Json(*environment.host_shell) : Json(nullptr)},
              {"loginShellLoaded", environment.login_shell_loaded},
              {"fallbackUsed", environment.fallback_used},
              {"hostPathEntriesCount", environment.host_path_entries_count},
              {"effectivePathPreview", environment.effective_path_preview}};
}

}  // namespace zarvo
