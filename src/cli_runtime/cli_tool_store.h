// The CLI runtime's tools and manifests in the store, as the "cli-runtime:"
// channels read and change them. Each operation takes the store lock once
// ("状态锁已损坏" when broken) and answers copies; matches are exact (no
// trimming, letter case kept). Tools stay sorted by id, manifests by tool id.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/path_env.h"
#include "core/result.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

Result<std::vector<CliToolRecord>> list_cli_tools(const AppState& state);
Result<std::optional<CliToolRecord>> find_cli_tool(const AppState& state, const std::string& tool_id);
// The first tool (in id order) whose executable, or else whose name, is the
// command.
Result<std::optional<CliToolRecord>> find_cli_tool_by_command(const AppState& state, const std::string& command);
Result<std::optional<CliToolManifestRecord>> find_tool_manifest(const AppState& state, const std::string& tool_id);
// None also when the store lock is broken.
std::optional<CliEnvironmentRecord> find_cli_environment_or_none(const AppState& state,
                                                                 const std::string& environment_id);

// Upsert by id; the list stays sorted by id.
Result<CliToolRecord> store_cli_tool(AppState& state, CliToolRecord tool);
// Replaces the first manifest with the same id or the same tool id, so a
// tool keeps one manifest.
Result<CliToolManifestRecord> store_tool_manifest(AppState& state, CliToolManifestRecord manifest);

std::optional<CliToolRecord> take_tool_by_id(std::vector<CliToolRecord> tools, const std::string& tool_id);

// The first candidate command whose looked-up tool has the id; the
// candidates after it are not looked up.
std::optional<std::string> probe_candidates_for_tool_id(std::vector<std::string> candidates, const CliVariables& vars,
                                                        const std::vector<std::string>* managed_folders,
                                                        const std::string& tool_id);

}  // namespace zarvo
