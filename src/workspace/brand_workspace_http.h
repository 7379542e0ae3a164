// The brand workspace routes under "/api/knowledge/brand-workspace" of the
// assistant daemon. Not built yet: every call answers "brand workspace not
// available".
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "http_utils/daemon_route_reply.h"

namespace zarvo {

Result<DaemonRouteReply> serve_brand_workspace_http(AppState& state, const std::string& method,
                                                    const std::string& sub_path, const std::string& body);

}  // namespace zarvo
