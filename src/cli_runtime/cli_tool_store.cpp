// Copies in and out of the store's tool and manifest lists, one lock each.
#include "cli_runtime/cli_tool_store.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/detector.h"

namespace zarvo {

Result<std::vector<CliToolRecord>> list_cli_tools(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<CliToolRecord>(store); });
}

Result<std::optional<CliToolRecord>> find_cli_tool(const AppState& state, const std::string& tool_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<CliToolRecord> {
    for (const auto& tool : store_list<CliToolRecord>(store))
      if (tool.id == tool_id) return tool;
    return std::nullopt;
  });
}

Result<std::optional<CliToolRecord>> find_cli_tool_by_command(const AppState& state, const std::string& command) {
  return with_store(state, [&](const AppStore& store) -> std::optional<CliToolRecord> {
    for (const auto& tool : store_list<CliToolRecord>(store))
      if (tool.executable == command || tool.name == command) return tool;
    return std::nullopt;
  });
}

Result<std::optional<CliToolManifestRecord>> find_tool_manifest(const AppState& state, const std::string& tool_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<CliToolManifestRecord> {
    for (const auto& manifest : store_list<CliToolManifestRecord>(store))
      if (manifest.tool_id == tool_id) return manifest;
    return std::nullopt;
  });
}

std::optional<CliEnvironmentRecord> find_cli_environment_or_none(const AppState& state,
                                                                 const std::string& environment_id) {
  auto found = find_cli_environment(state, environment_id);
  return found.ok() ? *found : std::nullopt;
}

Result<CliToolRecord> store_cli_tool(AppState& state, CliToolRecord tool) {
  return change_store(state, [&](AppStore& store) { return store_cli_tool(store, std::move(tool)); });
}

Result<CliToolManifestRecord> store_tool_manifest(AppState& state, CliToolManifestRecord manifest) {
  return change_store(state, [&](AppStore& store) { return store_cli_manifest(store, std::move(manifest)); });
}

std::optional<CliToolRecord> take_tool_by_id(std::vector<CliToolRecord> tools, const std::string& tool_id) {
  auto found = std::find_if(tools.begin(), tools.end(), [&](const CliToolRecord& t) { return t.id == tool_id; });
  if (found == tools.end()) return std::nullopt;
  return std::move(*found);
}

std::optional<std::string> probe_candidates_for_tool_id(std::vector<std::string> candidates, const CliVariables& vars,
                                                        const std::vector<std::string>* managed_folders,
                                                        const std::string& tool_id) {
  for (auto& candidate : candidates)
    if (probe_tool_version(candidate, vars, managed_folders, false).id == tool_id) return std::move(candidate);
  return std::nullopt;
}

}  // namespace zarvo
