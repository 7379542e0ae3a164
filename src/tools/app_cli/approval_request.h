// The command tool's approval request: the model asks the user for a
// decision, which becomes a review docket the user decides in the window;
// the call waits for the decision (1 second to 6 hours, 30 minutes by
// default) or answers at once with the pending docket. A cancel of the
// calling turn ends the wait ("cancelled"; the docket stays for the user).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// The docket request for the payload: the payload with its title, summary
// and body set and its defaults added where absent; the source kind, the
// decision type and the proposed action are always the agent approval's, and
// the session id is sent only when a collaboration session has it.
Json approval_docket_request(const InteractiveToolContext& ctx, const Json& payload,
                             const std::function<bool(const std::string&)>& is_collab_session);

// "timeoutMs" as a JSON integer of 0 or more, held to 1,000..21,600,000;
// 1,800,000 otherwise.
std::chrono::milliseconds approval_time_limit(const Json& payload);

Result<Json> app_cli_request_approval(const InteractiveToolContext& ctx, const Json& payload);

// "request" or no verb; further words are ignored.
Result<Json> app_cli_approval_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                     const Json& payload);

}  // namespace zarvo
