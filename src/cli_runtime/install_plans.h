// Install plans for every method, the package-cache variables that keep a
// package manager's caches and homes inside the environment, the bin folder
// of an environment, and the summary and answer of an install. A binary is fetched over https
// only, into "<bin>/<tool>.download", by curl with bounded size and time.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct CliInstallPlan {
  std::vector<std::string> argv;
  std::string summary;
  std::map<std::string, std::string> env;
};

// The environment's `rootPath` joined with "bin".
std::string install_bin_dir(const CliEnvironmentRecord& environment);

Result<CliInstallPlan> build_cargo_install_plan(const std::string& spec, const CliEnvironmentRecord& environment);
Result<CliInstallPlan> build_binary_install_plan(const std::string& spec, const CliEnvironmentRecord& environment,
                                                 const std::string& tool_name);

// Fails with "spec is required for cli install" for a blank package (every
// method but manual and binary), "manual install must be performed by the
// user", and "binary install currently supports only direct download URLs"
// for a binary address that is no http(s) URL (an http one is then refused).
Result<CliInstallPlan> build_install_plan(CliInstallMethod method, const std::string& spec,
                                          const CliEnvironmentRecord& environment, const std::string& tool_name);

// HOME, the XDG folders and the caches of npm, pip, uv, cargo and go, all
// inside the environment's root.
std::map<std::string, std::string> package_cache_environment(const CliEnvironmentRecord& environment);

std::string install_summary_text(const std::string& tool_name, CliExecutionStatus status, CliToolHealth health);

// Why a failed install failed, from what its package manager wrote: in the
// person's words where the app knows the failure (a package that is not
// there, a folder that is no package, a folder the install could only read,
// no way to the package index, a version the index does not have), else the
// manager's own last error line ("pip 说：…"); empty when it wrote none.
std::string install_failure_reason(CliInstallMethod method, const std::string& stdout_text,
                                   const std::string& stderr_text);

struct CliInstallResult {
  bool success = false;
  bool installed = false;
  std::string install_id;
  CliExecutionStatus status = CliExecutionStatus::kPending;
  std::string environment_id;
  std::optional<std::string> tool_id;
  std::optional<std::string> tool_name;
  CliInstallMethod install_method = CliInstallMethod::kManual;
  std::string spec;
  std::string summary;
  std::optional<CliExecutionRecord> execution;
  std::optional<CliToolRecord> tool;
};

Json cli_install_result_to_value(const CliInstallResult& result);

}  // namespace zarvo
