// Empty answers of the tool registry until the registry is built.
#include "tools/tool_registry.h"

namespace zarvo {

std::string available_tools_text(const AppStore&, const std::string&, const std::optional<std::string>&) {
  return {};
}

std::string mode_tool_names_text(const std::string&) { return {}; }

std::vector<std::string> allowed_tools_for_mode(const std::string&, const Json*) { return {}; }

Json runtime_mode_tool_names(const std::string&) { return Json::array(); }

Result<Json> build_tool_inventory(const AppStore&, const std::string&, const std::optional<std::string>&,
                                  const std::optional<Json>&) {
  return Error{"tool registry not available"};
}

Result<Json> build_tool_definitions(const AppStore&, const std::string&, const std::optional<std::string>&,
                                    const std::optional<Json>&) {
  return Json::array();
}

}  // namespace zarvo
