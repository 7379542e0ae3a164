// The wait at the window's close for changes still on their way to the disk:
// the display stays served meanwhile, and a wait that takes long shows a
// small notice window until it ends.
#pragma once

#include <string>

#include "shell/window_module.h"

namespace zarvo {

// Runs options.exit_wait (nothing without one) on the main thread after the
// main loop ended; the notice, titled `title`, appears once the wait has
// taken longer than a moment and is gone when this returns.
void wait_for_saves_with_notice(const WindowShellOptions& options, const std::string& title);

}  // namespace zarvo
