// The home folder of a run given more than its sandbox: empty, private and
// its own, whatever folder the workspace is, so no configuration the
// agent's commands left in a home (a login shell's profile, git's or curl's
// configuration) is read by a program the person approved.
#pragma once

#include <filesystem>
#include <memory>

#include "cli_runtime/path_env.h"
#include "core/result.h"

namespace zarvo {

// The folder a run's home is made in ("cli-runtime/homes" in the data
// folder); what a killed run left there is removed at the next start.
std::filesystem::path cli_run_homes_folder();

// A run's home, removed with all it holds once the last holder lets go.
struct CliRunHome {
  std::filesystem::path path;
  CliRunHome() = default;
  CliRunHome(const CliRunHome&) = delete;
  CliRunHome& operator=(const CliRunHome&) = delete;
  ~CliRunHome();
};

// A new empty home for the run `execution_id` (an id the app made; the
// folder made 0700, exclusively).
Result<std::shared_ptr<const CliRunHome>> make_cli_run_home(const std::string& execution_id);

// `vars` with HOME and the XDG folders in `home` (XDG_CONFIG_HOME,
// XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME).
void point_variables_at_run_home(CliVariables& vars, const std::filesystem::path& home);

// Removes every home a run of an earlier start left.
void remove_left_cli_run_homes();

}  // namespace zarvo
