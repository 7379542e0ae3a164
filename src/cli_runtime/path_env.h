// The process environment of a CLI run: the host shell's variables, the
// managed environment's folders first on PATH, the usual tool folders of
// the machine, and the request's own variables over them; and the list of
// folders a command is looked up in. PATH entries are separated by ":".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/host_shell_env.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

using CliVariables = std::map<std::string, std::string>;

struct EffectiveEnvironment {
  std::vector<std::string> effective_path_preview;  // the first 12 PATH entries
  std::optional<std::string> environment_id;
  std::optional<std::string> host_shell;
  CliVariables vars;  // what the child gets
  uint64_t host_path_entries_count = 0;
  bool login_shell_loaded = false;
  bool fallback_used = false;
};

// Adds `text` untrimmed unless it is blank or already listed exactly.
void push_unique_text(std::vector<std::string>& list, const std::string& text);

// The entries of the map's "PATH": split at ":", trimmed, blanks dropped.
std::vector<std::string> split_path_variable(const CliVariables& vars);

// The usual per-user tool folders that exist: ~/.local/bin, ~/.cargo/bin,
// ~/.npm-global/bin, ~/.bun/bin, ~/.deno/bin, ~/go/bin, $NVM_BIN, each
// ~/.nvm/versions/node/*/bin (newest name first), $VOLTA_HOME/bin (else
// ~/.volta/bin), $FNM_MULTISHELL_PATH/bin, ~/.asdf/shims.
std::vector<std::string> extra_bin_dirs(const CliVariables& vars);

struct DetectionSearchDirs {
  std::vector<std::string> search;     // the extra folders, then PATH
  std::vector<std::string> extra_bin;  // the extra folders alone
};
DetectionSearchDirs detection_search_dirs(const CliVariables& vars);

// The folders of the environment's root in which a pip install with
// "--prefix" at the root laid its modules, those that exist:
// "lib/python3/dist-packages" (the system layout the install plan asks of a
// Debian Python), then each "lib/pythonX.Y/site-packages" (other Pythons'),
// the newest version first.
std::vector<std::string> environment_python_module_dirs(const std::string& root);

// The host variables with PATH = the environment's `pathEntries`, the extra
// folders and the host PATH; PYTHONPATH = the environment's module folders,
// then the host's, where the environment has any; ZARVO_CLI_ENVIRONMENT_ID
// and _ROOT set; the overrides over all of it.
CliVariables environment_process_vars(const CliVariables& host, const CliEnvironmentRecord& environment,
                                      const CliVariables* overrides);

EffectiveEnvironment build_effective_environment(const HostShellEnvSnapshot& snapshot,
                                                 const CliEnvironmentRecord* environment,
                                                 const CliVariables* overrides);

// {"environmentId", "hostShell", "loginShellLoaded", "fallbackUsed",
// "hostPathEntriesCount", "effectivePathPreview"}; never the variables.
Json effective_environment_to_value(const EffectiveEnvironment& environment);

}  // namespace zarvo
