// Command manifests from help texts: a ready tool's help (confined, bounded
// probes) read for its commands, an excerpt and whether it offers JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/path_env.h"
#include "records/cli_records.h"

namespace zarvo {

// The manifest parts a help text gives (id, tool and time filled by the
// caller).
CliToolManifestRecord manifest_from_help_text(const std::string& help);

// None for a tool that is not ready or whose help prints nothing.
// Its probes get a run's passed variables (`run_tool_probe`).
std::optional<CliToolManifestRecord> introspect_cli_tool_manifest(const CliToolRecord& tool, const CliVariables& vars,
                                                                  const std::vector<std::string>& listed = {});

}  // namespace zarvo
