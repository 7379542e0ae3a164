// "torvane:list-projects" (the content projects, newest first).
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// {count, items, success}; by `updatedAt` as text, largest first, equal ones
// in stored order.
Result<Json> list_torvane_projects(AppState& state, const Json& payload);

}  // namespace zarvo
