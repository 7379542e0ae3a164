// How many saves the calling thread has asked the store writer for: a
// caller compares the count before and after a piece of work to tell whether
// that work changed the store (the dispatcher does, for every channel).
#pragma once

#include <cstdint>

namespace zarvo {

struct AppState;

// Saves this thread has scheduled (`schedule_store_persist`) since it began.
uint64_t store_changes_on_this_thread();

// Whether the last save this thread scheduled for `state` is on the disk:
// a later pass that failed holds other callers' changes, not this one's.
// False when this thread scheduled none for it.
bool store_change_of_this_thread_saved(const AppState& state);

}  // namespace zarvo
