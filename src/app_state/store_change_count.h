// How many saves the calling thread has asked the store writer for: a
// caller compares the count before and after a piece of work to tell whether
// that work changed the store (the dispatcher does, for every channel).
#pragma once

#include <cstdint>

namespace zarvo {

// Saves this thread has scheduled (`schedule_store_persist`) since it began.
uint64_t store_changes_on_this_thread();

}  // namespace zarvo
