// The variables a run of the agent's commands is started with, whatever its
// kind (a command, its verification command): never the program's own
// environment, but what `keep_passed_variables` keeps of the run's
// effective variables, with the person's git name and e-mail; and for a run
// the person approved, its own empty home, no folder the sandbox writes on
// PATH or PYTHONPATH, and the variables its judgement found.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "cli_runtime/escalations.h"
#include "cli_runtime/run_home.h"
#include "core/result.h"
#include "records/cli_records.h"

namespace zarvo {

// Keeps of `vars` the passed set (the base, `listed`, the run's `own`;
// the proxies only with the network) and adds the person's git identity
// (`person_git_identity_variables`) where the run does not set its own, and
// the environment's Python modules (found beneath `environment_root`) where
// PYTHONPATH is not passed. Answers the names dropped, in order.
std::vector<std::string> keep_run_variables(CliVariables& vars, const std::vector<std::string>& listed, bool network,
                                            const CliVariables* own, const std::string& environment_root);

// What an approved run's variables become (its id names its home): PATH
// and PYTHONPATH without a folder the run or any confined run may write,
// HOME and the XDG folders in a home of its own, made empty, no compiled
// Python left beside its scripts, and `decision.variables` over the rest.
// Answers that home, which the caller keeps while the run may use it.
Result<std::shared_ptr<const CliRunHome>> give_approved_run_variables(AppState& state, CliVariables& vars,
                                                                      const CliEnvironmentRecord& environment,
                                                                      const std::string& cwd,
                                                                      const CliPolicyDecision& decision,
                                                                      const std::string& run_id);

}  // namespace zarvo
