// The answer of one local HTTP route that a subsystem serves behind the
// assistant daemon (the Accounts API, the brand workspace routes): a status,
// its reason phrase and a JSON body. A 204 is written without a body.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct DaemonRouteReply {
  uint16_t status = 200;
  std::string reason = "OK";
  Json body;
};

// A channel run through the dispatcher for the route's caller (its caller
// row, its confinement), handed in by the daemon, which owns that road: a
// route that does what a channel does runs the channel, never the function
// beneath it.
using DaemonChannelCall = std::function<Result<Json>(std::string_view channel, const Json& payload)>;

}  // namespace zarvo
