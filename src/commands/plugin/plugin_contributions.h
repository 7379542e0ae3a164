// What the installed plugins contribute to the store: their skill folders and
// MCP servers. Plugins are not built yet: collecting answers "plugins not
// available" and changes nothing. "skills:list" and "mcp:list" call it before
// they list and ignore its answer.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The collected contributions, once plugins exist; today the failure
// "plugins not available", with the store left as it is.
Result<Json> collect_plugin_contributions(AppState& state);

}  // namespace zarvo
