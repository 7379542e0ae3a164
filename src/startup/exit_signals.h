// The signals that ask a program to end (SIGTERM: a desktop logout, a
// service stop; SIGHUP: its terminal closed; SIGINT: Ctrl-C) end it in
// order, as the end of its input or the close of its window does: the
// store writer writes every change first. A second such signal while that
// exit runs ends the program at once (every change answered is on the disk
// already, in the store file or its journal).
#pragma once

#include <functional>

namespace zarvo {

// From now on each of those signals calls `end` with the signal's number,
// once, on a thread of its own (never in the signal handler); `end` is not
// expected to return.
void end_in_order_on_signals(std::function<void(int signal)> end);

}  // namespace zarvo
