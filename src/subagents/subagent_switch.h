// Whether a team of roles runs as real subagents or in process: the
// request's own choice first, then the experimental setting, else in process.
#pragma once

#include "json/json_write.h"

namespace zarvo {

// The metadata's "useRealSubagents" when it is a boolean, else the settings'
// "experimental"."realSubagentsEnabled" when that is a boolean, else false.
bool real_subagents_enabled(const Json& settings, const Json& metadata);

}  // namespace zarvo
