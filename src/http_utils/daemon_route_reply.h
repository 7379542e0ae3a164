// The answer of one local HTTP route that a subsystem serves behind the
// assistant daemon (the Accounts API, the brand workspace routes): a status,
// its reason phrase and a JSON body. A 204 is written without a body.
#pragma once

#include <cstdint>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct DaemonRouteReply {
  uint16_t status = 200;
  std::string reason = "OK";
  Json body;
};

}  // namespace zarvo
