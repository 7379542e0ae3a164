#include "tools/app_cli/app_cli_namespaces.h"

namespace zarvo {

Result<Json> run_app_cli_namespace(const InteractiveToolContext&, std::string_view name,
                                   const std::vector<std::string>&, const Json&) {
  return Error{"app CLI " + std::string(name) + " namespace not available"};
}

Result<Json> run_app_cli_dedicated(const InteractiveToolContext&, std::string_view name, const Json&) {
  return Error{"app CLI " + std::string(name) + " not available"};
}

Result<Json> invoke_workflow_channel(const InteractiveToolContext&, std::string_view channel, const Json&) {
  return Error{"app CLI channel invoker not available: " + std::string(channel)};
}

Result<Json> resolve_asset_category(const InteractiveToolContext&, const Json&) {
  return Error{"app CLI subject categories not available"};
}

}  // namespace zarvo
