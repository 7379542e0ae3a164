// The Accounts API under "/api/accounts" of the assistant daemon: its
// description, the import sessions of creator accounts and their posts,
// media and comments batches. The target's path is normalised (query cut,
// trailing and leading slashes), the route chosen by method and rest, the
// body read strictly as the route's record; a failure text goes out as 400.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "http_utils/daemon_route_reply.h"

namespace zarvo {

Result<DaemonRouteReply> serve_accounts_api(AppState& state, const std::string& method, const std::string& raw_target,
                                            const std::string& body);

}  // namespace zarvo
