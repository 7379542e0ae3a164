// Inspection and discovery over the environments, the host and the store.
#include "cli_runtime/tool_lookup.h"

#include <algorithm>
#include <set>

#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/cli_tool_store.h"
#include "cli_runtime/detector.h"
#include "cli_runtime/run_bounds.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

int scope_rank(CliEnvironmentScope scope) { return static_cast<int>(scope); }

CliToolSource source_of(const CliEnvironmentRecord& environment) {
  return environment.scope == CliEnvironmentScope::kWorkspaceLocal ? CliToolSource::kWorkspaceManaged
                                                                   : CliToolSource::kAppManaged;
}

void set_metadata(CliToolRecord& tool, std::optional<Json> merged) {
  tool.metadata = merged ? std::move(*merged) : Json(nullptr);
}

// Only the environment's own folders: the host's tools are found by the
// host scan.
CliVariables environment_scan_vars(const CliEnvironmentRecord& environment) {
  std::string path;
  for (const auto& entry : environment.path_entries) path += (path.empty() ? "" : ":") + entry;
  return CliVariables{{"PATH", path}};
}

}  // namespace

std::optional<Json> merge_metadata(const Json& base, const Json& overlay) {
  Json out = Json::object();
  if (base.is_object()) out = base;
  if (overlay.is_object())
    for (auto it = overlay.begin(); it != overlay.end(); ++it) out[it.key()] = it.value();
  if (out.empty()) return std::nullopt;
  return out;
}

CliToolRecord annotate_tool_environment(CliToolRecord tool, const HostShellEnvSnapshot& host,
                                        const EffectiveEnvironment& effective) {
  set_metadata(tool, merge_metadata(tool.metadata,
                                    Json{{"hostShell", host_shell_env_to_value(host)},
                                         {"effectiveEnvironment", effective_environment_to_value(effective)}}));
  return tool;
}

CliToolRecord merge_tool_inspection(CliToolRecord tool, const std::optional<CliToolRecord>& stored,
                                    const std::optional<CliEnvironmentRecord>& environment,
                                    const std::optional<CliToolManifestRecord>& manifest) {
  if (stored) {
    if (trim_view(tool.name).empty()) tool.name = stored->name;
    if (trim_view(tool.executable).empty()) tool.executable = stored->executable;
    if (stored->install_method) tool.install_method = stored->install_method;
    if (stored->install_spec) tool.install_spec = stored->install_spec;
    if (stored->manifest_id) tool.manifest_id = stored->manifest_id;
    if (!tool.environment_id) tool.environment_id = stored->environment_id;
    if (!tool.resolved_from) tool.resolved_from = stored->resolved_from;
    if (!tool.searched_path_entries_count) tool.searched_path_entries_count = stored->searched_path_entries_count;
    if (tool.effective_path_preview.empty()) tool.effective_path_preview = stored->effective_path_preview;
    tool.is_in_default_detect_catalog = tool.is_in_default_detect_catalog || stored->is_in_default_detect_catalog;
    if (tool.source == CliToolSource::kSystem && stored->source != CliToolSource::kSystem &&
        tool.health != CliToolHealth::kReady)
      tool.source = stored->source;
    set_metadata(tool, merge_metadata(stored->metadata, tool.metadata));
  }
  if (environment) {
    tool.environment_id = environment->id;
    tool.source = source_of(*environment);
  }
  if (manifest) {
    tool.manifest_id = manifest->id;
    set_metadata(tool, merge_metadata(tool.metadata,
                                      Json{{"commandCount", manifest->commands.size()},
                                           {"supportsJsonOutput", manifest->supports_json_output},
                                           {"supportsVersionFlag", manifest->supports_version_flag},
                                           {"helpExcerpt",
                                            manifest->help_excerpt ? Json(*manifest->help_excerpt) : Json(nullptr)},
                                           {"preferredParser", cli_output_parser_to_value(manifest->preferred_parser)},
                                           {"manifestGeneratedAt", manifest->generated_at}}));
  }
  return tool;
}

Result<CliToolRecord> inspect_cli_command(AppState& state, const std::string& command,
                                          const HostShellEnvSnapshot& host) {
  const std::string trimmed = trim_text(command);
  std::optional<CliToolRecord> stored;
  std::optional<CliToolManifestRecord> manifest;
  if (!trimmed.empty()) {
    ZARVO_TRY_ASSIGN(stored, find_cli_tool_by_command(state, trimmed));
    if (stored) {
      auto found = find_tool_manifest(state, stored->id);
      if (found.ok()) manifest = *found;
    }
  }
  ZARVO_TRY_ASSIGN(std::vector<CliEnvironmentRecord> environments, list_cli_environments(state));
  const std::optional<std::string> own = stored ? stored->environment_id : std::nullopt;
  std::stable_sort(environments.begin(), environments.end(), [&](const auto& a, const auto& b) {
    const bool a_own = own && a.id == *own, b_own = own && b.id == *own;
    if (a_own != b_own) return a_own;
    if (a.scope != b.scope) return scope_rank(a.scope) < scope_rank(b.scope);
    return a.updated_at > b.updated_at;
  });
  const std::vector<std::string> listed = cli_passed_variable_names(state);
  for (const auto& environment : environments) {
    const EffectiveEnvironment effective = build_effective_environment(host, &environment, nullptr);
    CliToolRecord detected =
        detect_cli_tool(command, effective.vars, &environment.path_entries, true, host.path, listed);
    if (detected.health != CliToolHealth::kReady) continue;
    return merge_tool_inspection(annotate_tool_environment(std::move(detected), host, effective), stored, environment,
                                 manifest);
  }
  const EffectiveEnvironment effective = build_effective_environment(host, nullptr, nullptr);
  CliToolRecord detected = detect_cli_tool(command, effective.vars, nullptr, true, host.path, listed);
  return merge_tool_inspection(annotate_tool_environment(std::move(detected), host, effective), stored, std::nullopt,
                               manifest);
}

Result<std::vector<CliToolRecord>> discover_environment_tools(AppState& state, const std::optional<std::string>& query,
                                                              uint64_t limit) {
  limit = std::max<uint64_t>(limit, 1);
  const HostShellEnvSnapshot host = read_host_shell_env(state);
  ZARVO_TRY_ASSIGN(std::vector<CliEnvironmentRecord> environments, list_cli_environments(state));
  std::vector<CliToolRecord> out;
  std::set<std::string> seen;
  // True when the list is full.
  auto take = [&](CliToolRecord tool, const EffectiveEnvironment& effective, const CliEnvironmentRecord* environment) {
    if (!seen.insert(tool.executable + ":" + tool.resolved_path.value_or("")).second) return false;
    if (environment) {
      tool.environment_id = environment->id;
      tool.source = source_of(*environment);
    }
    out.push_back(annotate_tool_environment(std::move(tool), host, effective));
    return out.size() >= limit;
  };
  for (const auto& environment : environments) {
    const EffectiveEnvironment effective = build_effective_environment(host, &environment, nullptr);
    for (auto& tool : discover_cli_tools(environment_scan_vars(environment), query, limit))
      if (take(std::move(tool), effective, &environment)) return out;
  }
  const EffectiveEnvironment effective = build_effective_environment(host, nullptr, nullptr);
  for (auto& tool : discover_cli_tools(effective.vars, query, limit))
    if (take(std::move(tool), effective, nullptr)) break;
  for (auto& tool : out) {
    const std::string executable = trim_text(tool.executable);
    if (executable.empty()) continue;
    ZARVO_TRY_ASSIGN(std::optional<CliToolRecord> stored, find_cli_tool_by_command(state, executable));
    if (!stored) continue;
    ZARVO_TRY_ASSIGN(std::optional<CliToolManifestRecord> manifest, find_tool_manifest(state, stored->id));
    std::optional<CliEnvironmentRecord> environment;
    if (tool.environment_id) environment = find_cli_environment_or_none(state, *tool.environment_id);
    tool = merge_tool_inspection(std::move(tool), stored, environment, manifest);
  }
  return out;
}

}  // namespace zarvo
