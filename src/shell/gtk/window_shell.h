// The desktop window: GTK 3 and WebKitGTK hosting the embedded front end.
// Runs on the main thread until the main window closes.
#pragma once

#include "app_state/app_state.h"
#include "shell/shell_context.h"
#include "shell/window_module.h"

namespace zarvo {

// Returns the process exit code: 0 after the window closed, 101 when the
// window could not be built. The main loop runs, and the page loads, while
// `state` is built; the page's calls are answered once it is.
int run_window_shell(const AppStateWait& state, ShellContext context, const WindowShellOptions& options);

}  // namespace zarvo
