// Finding command-line tools: the command lookup over the search folders,
// the version probe (confined, bounded), the detection of one tool as a
// fresh record, the discovery of every executable on the search folders,
// and the two store updates that keep tools and manifests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/path_env.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppStore;

struct CommandLookup {
  std::optional<std::string> resolved_path;
  std::optional<CliToolResolutionSource> resolved_from;
  std::vector<std::string> effective_path_preview;  // the first 12 search folders
  uint64_t searched_path_entries_count = 0;
};

// A command with "/" is a path ("explicit_path"); otherwise the first
// search folder holding a regular executable file of that name decides.
CommandLookup lookup_command(const std::string& command, const CliVariables& vars,
                             const std::vector<std::string>* managed_folders);

// "--version", "version", "-V" in turn, each confined to the program's own
// folders without network, in a scratch folder, for at most 10 s and 1 MiB
// per stream: the first non-blank line of stdout + "\n" + stderr, trimmed,
// at most 240 characters. None when the probes ran but printed nothing; the
// first probe's error when none of them ran.
Result<std::optional<std::string>> run_version_probe(const std::string& file, const CliVariables& vars,
                                                     const std::vector<std::string>& listed = {});

struct ToolProbeOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
};
// Runs the file with the arguments confined to its own folders, without
// network, in a scratch folder, for at most 10 s and 1 MiB per stream. An
// error when it cannot be started, runs too long or its sandbox failed
// (then the sandbox's own text, never the program's output). It gets a
// run's passed variables of `vars` (the base set and the names the person
// `listed`), never the program's own environment.
Result<ToolProbeOutput> run_tool_probe(const std::string& file, const std::vector<std::string>& arguments,
                                       const CliVariables& vars, const std::vector<std::string>& listed = {});

// The first non-blank line of a probe's output, trimmed and cut to 240
// characters; none when every line is blank.
std::optional<std::string> version_from_probe_output(const std::string& stdout_text, const std::string& stderr_text);

// "cli-tool-" + the command's slug; "cli-tool-unknown" when nothing is left.
std::string cli_tool_id_from_name(const std::string& command);

// A version probe that ran none of its arguments (its sandbox failed, say)
// leaves the version unset and puts its error under "versionProbeError".
CliToolRecord probe_tool_version(const std::string& command, const CliVariables& vars,
                                 const std::vector<std::string>* managed_folders, bool probe_version,
                                 const std::vector<std::string>& listed = {});

CliToolRecord detect_cli_tool(const std::string& command, const CliVariables& vars,
                              const std::vector<std::string>* managed_folders, bool probe_version,
                              const std::optional<std::string>& shell_path,
                              const std::vector<std::string>& listed = {});

// Every regular executable file of the search folders (the first of a
// name), optionally those whose name holds the query; 1 to 500 records.
std::vector<CliToolRecord> discover_cli_tools(const CliVariables& vars, const std::optional<std::string>& query,
                                              uint64_t limit);

// The caller holds the store lock and runs the after-change steps.
CliToolRecord store_cli_tool(AppStore& store, CliToolRecord record);
CliToolManifestRecord store_cli_manifest(AppStore& store, CliToolManifestRecord record);

}  // namespace zarvo
