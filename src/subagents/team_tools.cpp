#include "subagents/team_tools.h"

namespace zarvo {

Result<Json> execute_team_tool(AppStore&, const std::string&, const Json&) {
  return make_error("team tools not available");
}

}  // namespace zarvo
