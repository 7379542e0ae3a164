// The in-app command tool's Operate entry: not available in this build.
#include "tools/app_cli/operate_app_cli.h"

namespace zarvo {

Result<Json> operate_app_cli(const InteractiveToolContext&, const Json&) { return Error{kAppCliUnavailable}; }

}  // namespace zarvo
