// The task panel: one sorted list of what waits, runs or is done across the
// pending review dockets, the tasks of every collaboration session and the
// torvane job definitions with their latest execution. It only reads.
#pragma once

#include <cstddef>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

Json build_task_panel(const AppStore& store, size_t limit);
Result<Json> task_panel_list(AppState& state, const Json& payload);

inline constexpr size_t kTaskPanelLimit = 500;

}  // namespace zarvo
