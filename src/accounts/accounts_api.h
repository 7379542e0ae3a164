// The Accounts API under "/api/accounts" of the assistant daemon: import
// sessions of creator accounts and their media, post and comment batches.
// Not built yet: every call answers "Accounts API not available".
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "http_utils/daemon_route_reply.h"

namespace zarvo {

Result<DaemonRouteReply> serve_accounts_api(AppState& state, const std::string& method, const std::string& raw_target,
                                            const std::string& body);

}  // namespace zarvo
