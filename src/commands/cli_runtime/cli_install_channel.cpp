// Installs: environment, tool name, plan, the run in the environment root,
// a downloaded binary checked and moved into bin, detection and records.
#include "commands/cli_runtime/cli_install_channel.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli_runtime/cli_events.h"
#include "cli_runtime/run_bounds.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_execution_snapshot.h"
#include "cli_runtime/cli_requests.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/cli_tool_store.h"
#include "cli_runtime/detector.h"
#include "cli_runtime/environment_store.h"
#include "cli_runtime/host_shell_env.h"
#include "cli_runtime/help_manifests.h"
#include "cli_runtime/tool_lookup.h"
#include "commands/cli_runtime/cli_views.h"
#include "core/paths.h"
#include "helpers/path_containment.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/file_hash.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

bool is_one_path_component(const std::string& name) {
  return name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The 64 hex digits after "#sha256=" in a download spec, lower-cased.
std::optional<std::string> expected_sha256(const std::string& spec) {
  const auto at = spec.rfind("#sha256=");
  if (at == std::string::npos) return std::nullopt;
  std::string hex = spec.substr(at + 8);
  if (hex.size() != 64 || !std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); }))
    return std::nullopt;
  std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
  return hex;
}

// A package on this computer named by its path ("/…", "./…", "../…",
// "~/…"): its real path, shown to the install, writable where the agent's
// commands write anyway (the workspace; pip builds a folder in place),
// else read-only. Only the person at the window may name one outside the
// workspace.
struct LocalPackage {
  std::string path;
  bool writable = false;
};

bool names_local_path(const std::string& spec) {
  return spec == "." || spec == ".." || spec.starts_with("/") || spec.starts_with("./") || spec.starts_with("../") ||
         spec.starts_with("~/");
}

Result<std::optional<LocalPackage>> local_package_of(AppState& state, const std::string& spec, ChannelCaller caller) {
  if (!names_local_path(spec)) return std::optional<LocalPackage>();
  std::error_code ec;
  std::optional<fs::path> workspace;
  if (auto root = current_workspace_root(state); root.ok()) workspace = fs::canonical(*root, ec);
  if (ec) workspace.reset();
  fs::path named = spec.starts_with("~/") ? home_dir() / spec.substr(2) : fs::path(spec);
  if (named.is_relative()) {
    if (!workspace) return Error{"没有可用的工作区，无法找到相对路径的软件包：" + spec, ErrorKind::InvalidInput};
    named = *workspace / named;
  }
  const fs::path real = fs::canonical(named, ec);
  // One that is not there is left to the package manager, whose failure says so.
  if (ec) return std::optional<LocalPackage>();
  const bool inside = workspace && real_path_lies_within(real, *workspace);
  if (!inside && caller != ChannelCaller::Window)
    return Error{"只能安装工作区里的本地软件包：" + real.string(), ErrorKind::Refused};
  return std::optional<LocalPackage>(LocalPackage{real.string(), inside && fs::is_directory(real, ec)});
}

// The text of what the run wrote, for the reason of its failure.
std::string run_output(const std::optional<std::string>& path) {
  auto text = read_log_tail(path, 16000);
  return text.ok() ? *text : std::string();
}

}  // namespace

std::string derive_install_tool_name(const std::string& spec) {
  const std::string trimmed = trim_text(spec);
  const auto slash = trimmed.rfind('/');
  std::string last = trim_text(slash == std::string::npos ? trimmed : trimmed.substr(slash + 1));
  if (!last.empty() && last[0] == '@') {
    last.erase(0, 1);
  } else if (const auto at = last.find('@'); at != std::string::npos) {
    last.resize(at);
  }
  std::string stem = last.empty() ? std::string() : trim_text(fs::path(last).stem().string());
  return stem.empty() ? trimmed : stem;
}

DownloadCheck finish_binary_download(const std::string& spec, const std::string& bin, const std::string& tool_name,
                                     bool completed) {
  DownloadCheck out;
  // The agent's commands write the environment: its bin folder and the
  // download are reached beneath the environment's folder held, a link in
  // either place never followed (the environment's folder itself lies in
  // the data folder, which no run writes).
  const fs::path bin_path(bin);
  const std::string partial = tool_name + ".download";
  OwnedFd opened(::open(bin_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.fd < 0) return out;
  Result<HeldFolder> held = HeldFolder::adopt(std::move(opened), bin_path.parent_path()).folder(bin_path.filename());
  if (!held.ok()) return out;
  const std::optional<struct stat> found = held->entry(partial);
  if (!found || !S_ISREG(found->st_mode)) return out;
  if (!completed) {
    (void)held->remove(partial);
    return out;
  }
  Result<OwnedFd> file = held->open_file(partial, O_RDONLY | O_NONBLOCK);
  Result<std::string> digest = file.ok() ? sha256_descriptor_hex(file->fd) : Result<std::string>(Error{file.error()});
  const std::optional<std::string> expected = expected_sha256(spec);
  if (!digest.ok() || (expected && *digest != *expected) || !held->rename(partial, tool_name, true).ok()) {
    (void)held->remove(partial);
    out.mismatch = true;
    return out;
  }
  // The file renamed is the one digested, still open: made a program by
  // its descriptor.
  (void)::fchmod(file->fd, 0755);
  out.sha256 = *digest;
  return out;
}

Json install_result_answer(const CliInstallResult& result) {
  Json answer = present_status_words(cli_install_result_to_value(result));
  // A failed install's answer says why, where a caller shows a refusal's
  // text.
  if (!result.success) answer["error"] = result.summary;
  return answer;
}

Result<Json> install_channel(AppState& state, const Json& payload, ChannelCaller caller) {
  ZARVO_TRY_ASSIGN(CliInstallRequest request, read_strict_payload<CliInstallRequest>(normalize_scope_words(payload)));
  if (caller != ChannelCaller::Window)
    ZARVO_TRY_STATUS(clamp_outside_execution_mode(state, request.execution_mode, caller));
  CliEnvironmentRecord environment;
  const std::string environment_id = trim_text(request.environment_id.value_or(""));
  if (!environment_id.empty()) {
    ZARVO_TRY_ASSIGN(std::optional<CliEnvironmentRecord> found, find_cli_environment(state, environment_id));
    if (!found) return Error{"cli environment not found: " + environment_id, ErrorKind::NotFound};
    environment = std::move(*found);
  } else {
    ZARVO_TRY_ASSIGN(environment,
                     ensure_cli_environment(state, CliEnvironmentScope::kAppGlobal, std::nullopt, std::nullopt));
  }
  const std::string spec = trim_text(request.spec);
  const std::string install_id = "cli-install-" + std::to_string(std::max<int64_t>(now_millis(), 0));
  std::string tool_name = trim_text(request.tool_name.value_or(""));
  if (tool_name.empty()) tool_name = derive_install_tool_name(spec);
  // The name becomes a file of the environment's bin folder.
  if (!tool_name.empty() && !is_one_path_component(tool_name)) return Error{"invalid tool name: " + tool_name};

  emit_cli_install_started(state, request.session_id, request.task_id, request.runtime_id, install_id, environment.id,
                           tool_name, request.install_method, spec);
  ZARVO_TRY_ASSIGN(std::optional<LocalPackage> local, local_package_of(state, spec, caller));
  // The install is handed the package's real path, which its view shows.
  ZARVO_TRY_ASSIGN(CliInstallPlan plan,
                   build_install_plan(request.install_method, local ? local->path : spec, environment, tool_name));
  CliVariables vars = package_cache_environment(environment);
  for (const auto& [name, value] : plan.env) vars[name] = value;
  for (const auto& [name, value] : request.env) vars[name] = value;

  CliExecuteRequest run;
  run.session_id = request.session_id;
  run.task_id = request.task_id;
  run.runtime_id = request.runtime_id;
  run.environment_id = environment.id;
  run.tool_id = tool_name;
  run.persons_install = caller == ChannelCaller::Window;
  run.execution_mode = request.execution_mode;
  run.argv = plan.argv;
  run.cwd = environment.root_path;
  run.env = vars;
  for (const auto& [name, value] : vars)
    if (!request.env.count(name)) run.app_env_names.push_back(name);
  if (local) (local->writable ? run.app_write_paths : run.app_read_paths).push_back(local->path);
  ZARVO_TRY_ASSIGN(CliExecutionRecord execution, cli_execute(state, run, kInstallForegroundLimit));

  const bool completed = execution.status == CliExecutionStatus::kCompleted;
  DownloadCheck download;
  if (request.install_method == CliInstallMethod::kBinary && execution.status != CliExecutionStatus::kRunning &&
      execution.status != CliExecutionStatus::kAwaitingEscalation)
    download = finish_binary_download(spec, install_bin_dir(environment), tool_name, completed);

  const HostShellEnvSnapshot host = read_host_shell_env(state);
  const EffectiveEnvironment effective = build_effective_environment(host, &environment, &vars);
  CliToolRecord tool = annotate_tool_environment(detect_cli_tool(tool_name, effective.vars, &environment.path_entries,
                                                                 true, host.path, cli_passed_variable_names(state)),
                                                 host, effective);
  tool.source = environment.scope == CliEnvironmentScope::kWorkspaceLocal ? CliToolSource::kWorkspaceManaged
                                                                          : CliToolSource::kAppManaged;
  tool.environment_id = environment.id;
  tool.install_method = request.install_method;
  tool.install_spec = spec;
  if (download.sha256) {
    if (!tool.metadata.is_object()) tool.metadata = Json::object();
    tool.metadata["sha256"] = *download.sha256;
  }
  if (auto manifest = introspect_cli_tool_manifest(tool, effective.vars, cli_passed_variable_names(state))) {
    ZARVO_TRY_ASSIGN(CliToolManifestRecord stored, store_tool_manifest(state, std::move(*manifest)));
    tool = merge_tool_inspection(std::move(tool), std::nullopt, std::nullopt, stored);
  }
  ZARVO_TRY_ASSIGN(CliToolRecord stored_tool, store_cli_tool(state, std::move(tool)));

  const bool installed = completed && !download.mismatch && stored_tool.health == CliToolHealth::kReady;
  if (installed) ZARVO_TRY_STATUS(add_environment_tool(state, environment.id, tool_name));
  std::string summary = download.mismatch ? "安装失败：" + tool_name + "（SHA-256 不一致）"
                                          : install_summary_text(tool_name, execution.status, stored_tool.health);
  // A failed install says why, as its package manager told it.
  if (execution.status == CliExecutionStatus::kFailed && !download.mismatch) {
    const std::string reason = install_failure_reason(request.install_method, run_output(execution.stdout_path),
                                                      run_output(execution.stderr_path));
    if (!reason.empty()) summary += "。" + reason;
  }
  emit_cli_install_finished(state, request.session_id, request.task_id, request.runtime_id, install_id, execution.id,
                            environment.id, tool_name, execution_status_word(execution.status), summary);

  CliInstallResult result;
  result.success = installed || execution.status == CliExecutionStatus::kAwaitingEscalation;
  result.installed = installed;
  result.install_id = install_id;
  result.status = execution.status;
  result.environment_id = environment.id;
  result.tool_id = tool_name;
  result.tool_name = tool_name;
  result.install_method = request.install_method;
  result.spec = spec;
  result.summary = summary;
  result.execution = execution;
  result.tool = stored_tool;
  return install_result_answer(result);
}

}  // namespace zarvo
