// A process id that names no running process, for tests of what a killed
// run left behind.
#pragma once

#include <string>

namespace zarvo::testing {

// The pid of a child that has exited and been reaped, as text.
std::string dead_pid_text();

}  // namespace zarvo::testing
