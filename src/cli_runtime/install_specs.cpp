// Planning touches nothing: no store, file or network.
#include "cli_runtime/install_specs.h"

#include <filesystem>

#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_status_values.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string install_bin_dir(const CliEnvironmentRecord& environment) {
  return (fs::path(environment.root_path) / "bin").string();
}

Result<CliInstallPlan> build_cargo_install_plan(const std::string& spec, const CliEnvironmentRecord& environment) {
  const std::string trimmed = trim_text(spec);
  if (trimmed.empty()) return make_error("spec is required for cli install");
  CliInstallPlan plan;
  plan.argv = {"cargo", "install", "--root", environment.root_path, trimmed};
  plan.summary = "Install " + trimmed + " with cargo into " + install_bin_dir(environment);
  return plan;
}

Result<CliInstallPlan> build_binary_install_plan(const std::string& spec, const CliEnvironmentRecord& environment,
                                                 const std::string& tool_name) {
  const std::string url = trim_text(spec);
  if (url.rfind("https://", 0) != 0) return make_error("binary install requires an https URL");
  // The name becomes a file of the bin folder: no path may hide in it.
  if (!is_plain_name(tool_name)) return make_error("binary install requires a plain tool name");
  const std::string target = (fs::path(install_bin_dir(environment)) / tool_name).string();
  CliInstallPlan plan;
  plan.argv = {"curl",    "--proto", "=https", "--proto-redir", "=https", "--max-filesize", "1G", "--max-time",
               "900",     "-fsSL",   url,      "-o",            target + ".download"};
  plan.summary = "Download binary " + url + " into " + install_bin_dir(environment);
  return plan;
}

Json cli_install_result_to_value(const CliInstallResult& result) {
  auto text_or_null = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); };
  return Json{{"success", result.success},
              {"installed", result.installed},
              {"installId", result.install_id},
              {"status", cli_execution_status_to_value(result.status)},
              {"environmentId", result.environment_id},
              {"toolId", text_or_null(result.tool_id)},
              {"toolName", text_or_null(result.tool_name)},
              {"installMethod", cli_install_method_to_value(result.install_method)},
              {"spec", trim_text(result.spec)},
              {"summary", result.summary},
              {"execution", result.execution ? cli_execution_record_to_value(*result.execution) : Json(nullptr)},
              {"tool", result.tool ? cli_tool_record_to_value(*result.tool) : Json(nullptr)}};
}

}  // namespace zarvo
