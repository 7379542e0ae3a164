// The background memory maintenance that a finished chat turn makes due.
// Memory maintenance is not part of this build yet, so marking it due does
// nothing.
#pragma once

#include <string>

namespace zarvo {

struct AppState;

// Marks the maintenance due after a turn with this reply; does nothing until
// memory maintenance exists.
void schedule_memory_maintenance_after_turn(AppState& state, const std::string& reply);

}  // namespace zarvo
