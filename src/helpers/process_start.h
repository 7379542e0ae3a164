// When this process began, on the wall clock: the cut-off that tells what
// this process made (on or after it) from what an earlier process of the
// same pid left (before it).
#pragma once

#include <chrono>

namespace zarvo {

// The kernel's start time of this process (to its clock tick, rounded
// down), and never later than the moment the program was loaded. Read once.
std::chrono::system_clock::time_point process_start_time();

}  // namespace zarvo
