// Memory maintenance after a chat turn: not available yet.
#include "memory/memory_maintenance.h"

namespace zarvo {

void schedule_memory_maintenance_after_turn(AppState&, const std::string&) {}

}  // namespace zarvo
