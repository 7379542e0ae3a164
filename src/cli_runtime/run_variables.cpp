#include "cli_runtime/run_variables.h"

#include "cli_runtime/path_env.h"
#include "cli_runtime/person_git_identity.h"
#include "cli_runtime/program_identity.h"
#include "helpers/passed_variables.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::vector<std::string> keep_run_variables(CliVariables& vars, const std::vector<std::string>& listed, bool network,
                                            const CliVariables* own, const std::string& environment_root) {
  std::vector<std::string> dropped = keep_passed_variables(vars, listed, network, own);
  // The person's name on a commit, as the person's own git would write it;
  // a run's own value (its request's) stays.
  for (auto& [name, value] : person_git_identity_variables())
    if (!own || !own->contains(name)) vars[name] = value;
  // The environment's own Python modules reach it as its PATH does; the
  // host's PYTHONPATH only where the user listed it.
  if (!vars.contains("PYTHONPATH") && !environment_root.empty())
    if (auto modules = environment_python_module_dirs(environment_root); !modules.empty())
      vars["PYTHONPATH"] = join_texts(modules, ":");
  return dropped;
}

Result<std::shared_ptr<const CliRunHome>> give_approved_run_variables(AppState& state, CliVariables& vars,
                                                                      const CliEnvironmentRecord& environment,
                                                                      const std::string& cwd,
                                                                      const CliPolicyDecision& decision,
                                                                      const std::string& run_id) {
  vars = without_writable_path_entries(std::move(vars),
                                       cli_writable_folders(state, environment, cwd, decision.permissions));
  ZARVO_TRY_ASSIGN(std::shared_ptr<const CliRunHome> home, make_cli_run_home(run_id));
  point_variables_at_run_home(vars, home->path);
  vars["PYTHONDONTWRITEBYTECODE"] = "1";
  // What the judgement found (git's repository, or that there was none) is
  // what the run's programs use, not what they would look up again.
  for (const auto& [name, value] : decision.variables) vars[name] = value;
  return home;
}

}  // namespace zarvo
