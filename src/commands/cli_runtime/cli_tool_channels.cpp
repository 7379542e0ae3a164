// Tool channels: each reads its payload, asks the runtime's detection,
// discovery and introspection, and stores only what inspection found.
#include "commands/cli_runtime/cli_tool_channels.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "cli_runtime/cli_events.h"
#include "cli_runtime/run_bounds.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_requests.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/cli_tool_store.h"
#include "cli_runtime/detector.h"
#include "cli_runtime/environment_store.h"
#include "cli_runtime/host_shell_env.h"
#include "cli_runtime/help_manifests.h"
#include "cli_runtime/policy.h"
#include "cli_runtime/sandbox.h"
#include "cli_runtime/tool_lookup.h"
#include "cli_runtime/verify.h"
#include "commands/cli_runtime/cli_views.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr uint64_t kDiscoverDefaultLimit = 100;
constexpr uint64_t kDiscoverMaxLimit = 500;
// Each command and each candidate may run a probe of up to 10 s.
constexpr size_t kMaxDetectCommands = 100;
constexpr size_t kMaxInspectCandidates = 100;
constexpr std::string_view kToolIdPrefix = "cli-tool-";
// How many of the newest runs the listing looks back on to mark the tools
// that were used: it costs what it shows, never the whole history.
constexpr size_t kRecentExecutions = 200;
// How many programs that ran lately are looked up by name when the listing
// did not reach them.
constexpr size_t kUsedLookups = 20;

Json tools_value(const std::vector<CliToolRecord>& tools) {
  Json out = Json::array();
  for (const auto& tool : tools) out.push_back(cli_tool_record_to_value(tool));
  return out;
}

// The command a tool id stands for: the stored tool's, a discovered tool's,
// or the first candidate name whose id it is; empty when none.
std::string command_for_tool_id(AppState& state, const std::string& tool_id, const HostShellEnvSnapshot& host,
                                Status& failure) {
  auto stored = find_cli_tool(state, tool_id);
  if (!stored.ok()) {
    failure = std::move(stored).take_error();
    return {};
  }
  if (*stored) return (*stored)->executable;
  if (auto found = discover_environment_tools(state, std::nullopt, kDiscoverMaxLimit); found.ok())
    if (auto tool = take_tool_by_id(std::move(*found), tool_id)) return tool->executable;
  auto environments = list_cli_environments(state);
  auto tools = list_cli_tools(state);
  if (!environments.ok() || !tools.ok()) return {};
  std::vector<std::string> candidates;
  auto add = [&](const std::string& text) {
    std::string trimmed = trim_text(text);
    if (!trimmed.empty()) candidates.push_back(std::move(trimmed));
  };
  for (const auto& environment : *environments)
    for (const auto& id : environment.installed_tool_ids) add(id);
  for (const auto& tool : *tools) {
    add(tool.executable);
    add(tool.name);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  if (candidates.size() > kMaxInspectCandidates) candidates.resize(kMaxInspectCandidates);
  return probe_candidates_for_tool_id(std::move(candidates), host.vars, nullptr, tool_id).value_or("");
}

}  // namespace

Result<Json> detect_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(CliDetectRequest request, read_strict_payload<CliDetectRequest>(normalize_scope_words(payload)));
  if (request.commands.size() > kMaxDetectCommands) return Error{"too many commands: at most 100"};
  if (request.commands.empty()) {
    ZARVO_TRY_ASSIGN(std::vector<CliToolRecord> tools,
                     discover_environment_tools(state, std::nullopt, kDiscoverMaxLimit));
    return Json{{"success", true}, {"tools", tools_value(tools)}};
  }
  const HostShellEnvSnapshot host = read_host_shell_env(state);
  std::map<std::string, CliToolRecord> by_id;
  for (const auto& command : request.commands) {
    const std::string trimmed = trim_text(command);
    if (trimmed.empty()) continue;
    ZARVO_TRY_ASSIGN(CliToolRecord tool, inspect_cli_command(state, trimmed, host));
    by_id[tool.id] = std::move(tool);
  }
  Json tools = Json::array();
  for (const auto& [id, tool] : by_id) tools.push_back(cli_tool_record_to_value(tool));
  return Json{{"success", true}, {"tools", std::move(tools)}};
}

Result<Json> discover_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(CliDiscoverRequest request, read_strict_payload<CliDiscoverRequest>(normalize_scope_words(payload)));
  std::optional<std::string> query;
  if (request.query && !trim_view(*request.query).empty()) query = trim_text(*request.query);
  const uint64_t limit =
      std::min(std::max<uint64_t>(request.limit.value_or(kDiscoverDefaultLimit), 1), kDiscoverMaxLimit);
  ZARVO_TRY_ASSIGN(std::vector<CliToolRecord> tools, discover_environment_tools(state, query, limit));
  return Json{{"success", true},
              {"query", query ? Json(*query) : Json(nullptr)},
              {"limit", limit},
              {"truncated", tools.size() >= limit},
              {"tools", tools_value(tools)}};
}

// When each program (by its file name) last started, over the newest runs.
Result<std::map<std::string, int64_t>> recent_program_runs(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::map<std::string, int64_t> last;
    const auto& runs = store_list<CliExecutionRecord>(store);
    size_t looked = 0;
    for (auto run = runs.rbegin(); run != runs.rend() && looked < kRecentExecutions; ++run, ++looked) {
      if (run->command.empty()) continue;
      const std::string program = std::filesystem::path(run->command[0]).filename().string();
      if (program.empty()) continue;
      int64_t& kept = last[program];
      kept = std::max(kept, run->started_at.value_or(0));
    }
    return last;
  });
}

// The tools, each one that ran lately with the time it last started
// ("lastUsedAt"), so the view can put the used ones first. A program that ran
// lately but falls outside the first tools the search folders give (they are
// read in their order up to the limit) is looked up by its name and listed
// too, for the newest few.
Result<Json> list_tools_channel(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::vector<CliToolRecord> tools,
                   discover_environment_tools(state, std::nullopt, kDiscoverMaxLimit));
  ZARVO_TRY_ASSIGN(auto runs, recent_program_runs(state));
  auto program_of = [](const CliToolRecord& tool) {
    return std::filesystem::path(trim_text(tool.executable)).filename().string();
  };
  std::set<std::string> listed;
  for (const auto& tool : tools) listed.insert(program_of(tool));
  std::vector<std::pair<int64_t, std::string>> missing;
  for (const auto& [program, at] : runs)
    if (at > 0 && !listed.count(program)) missing.emplace_back(at, program);
  std::sort(missing.rbegin(), missing.rend());
  if (missing.size() > kUsedLookups) missing.resize(kUsedLookups);
  for (const auto& [at, program] : missing) {
    ZARVO_TRY_ASSIGN(std::vector<CliToolRecord> found, discover_environment_tools(state, program, kDiscoverMaxLimit));
    for (auto& tool : found)
      if (program_of(tool) == program) {
        tools.push_back(std::move(tool));
        break;
      }
  }
  Json out = tools_value(tools);
  for (size_t i = 0; i < tools.size() && i < out.size(); ++i)
    if (auto ran = runs.find(program_of(tools[i])); ran != runs.end() && ran->second > 0)
      out[i]["lastUsedAt"] = ran->second;
  return out;
}

Result<Json> inspect_channel(AppState& state, const Json& payload) {
  std::optional<std::string> query = first_payload_text(payload, {"command", "toolId", "executable", "name", "id"});
  if (!query) return Json(nullptr);
  const HostShellEnvSnapshot host = read_host_shell_env(state);
  std::string command = *query;
  if (query->size() >= kToolIdPrefix.size() && query->rfind(kToolIdPrefix, 0) == 0) {
    Status failure = ok_status();
    command = command_for_tool_id(state, *query, host, failure);
    if (!failure.ok()) return std::move(failure).take_error();
  }
  command = trim_text(command);
  if (command.empty()) return Json(nullptr);
  ZARVO_TRY_ASSIGN(CliToolRecord tool, inspect_cli_command(state, command, host));
  std::optional<CliEnvironmentRecord> environment;
  if (tool.environment_id) environment = find_cli_environment_or_none(state, *tool.environment_id);
  const EffectiveEnvironment effective =
      build_effective_environment(host, environment ? &*environment : nullptr, nullptr);
  if (auto manifest = introspect_cli_tool_manifest(tool, effective.vars, cli_passed_variable_names(state))) {
    ZARVO_TRY_ASSIGN(CliToolManifestRecord stored, store_tool_manifest(state, std::move(*manifest)));
    tool = merge_tool_inspection(std::move(tool), std::nullopt, environment, stored);
  }
  ZARVO_TRY_ASSIGN(CliToolRecord stored_tool, store_cli_tool(state, std::move(tool)));
  return cli_tool_record_to_value(stored_tool);
}

Result<Json> verify_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(CliVerifyExecutionRequest request,
                   read_strict_payload<CliVerifyExecutionRequest>(normalize_scope_words(payload)));
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionRecord> execution, find_cli_execution(state, request.execution_id));
  if (!execution) return Error{"cli execution not found: " + request.execution_id, ErrorKind::NotFound};
  ZARVO_TRY_ASSIGN(CliVerificationOutcome outcome, verify_cli_execution(state, *execution, request.rules));
  emit_cli_verification_finished(state, outcome.execution, outcome.summary);
  return cli_verify_result_value(outcome);
}

Result<Json> diagnose_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(CliDiagnoseRequest request, read_strict_payload<CliDiagnoseRequest>(normalize_scope_words(payload)));
  const std::string command = trim_text(request.command);
  if (command.empty()) return Error{"cli diagnose requires command"};
  CliEnvironmentQuery query;
  query.environment_id = request.environment_id;
  query.tool_id = command;
  ZARVO_TRY_ASSIGN(CliEnvironmentResolution resolution, resolve_tool_environment(state, query));
  const CliEnvironmentRecord& environment = resolution.environment;
  const HostShellEnvSnapshot host = read_host_shell_env(state);
  const EffectiveEnvironment effective = build_effective_environment(host, &environment, nullptr);
  const std::string cwd =
      request.cwd && !trim_view(*request.cwd).empty() ? trim_text(*request.cwd) : environment.root_path;
  CliToolRecord tool =
      annotate_tool_environment(detect_cli_tool(command, effective.vars, &environment.path_entries, false, host.path),
                                host, effective);
  ZARVO_TRY_ASSIGN(CliExecutionMode setting, cli_execution_mode_setting(state));
  CliExecuteRequest described;
  described.argv = {command, "--version"};
  described.environment_id = environment.id;
  described.cwd = cwd;
  described.execution_mode = request.execution_mode.value_or(setting);
  const CliPermissionGrantSet permissions = evaluate_cli_permissions(state, described, environment, cwd);
  const CliSandboxPolicy sandbox = build_sandbox_policy(described, environment, cwd, effective.vars, permissions);
  const bool can_resolve = tool.health == CliToolHealth::kReady;
  const std::string summary = can_resolve ? command + " 将以 " + cli_enum_text(sandbox.mode) + " 模式运行"
                                          : "未在当前执行环境 PATH 中找到 " + command;
  // Only the summaries of the environments: never their variables.
  return Json{{"success", true},
              {"command", command},
              {"tool", cli_tool_record_to_value(tool)},
              {"environment", cli_environment_record_to_value(environment)},
              {"environmentResolution", {{"reason", resolution.note}, {"reusedExisting", resolution.reused}}},
              {"cwd", cwd},
              {"permissions", cli_permission_grant_set_to_value(permissions)},
              {"sandbox", sandbox_policy_to_value(sandbox)},
              {"effectiveEnvironment", effective_environment_to_value(effective)},
              {"hostShell", host_shell_env_to_value(host)},
              {"canResolve", can_resolve},
              {"willUseSandbox", sandbox.backend == "bwrap"},
              {"summary", summary}};
}

}  // namespace zarvo
