// The desktop window: GTK 3 and WebKitGTK hosting the embedded front end.
// Runs on the main thread until the main window closes.
#pragma once

#include "app_state/app_state.h"
#include "shell/shell_context.h"
#include "shell/window_module.h"

namespace zarvo {

// Returns the process exit code: 0 after the window closed, 101 when the
// window could not be built. The window and its page start loading before
// `state` is asked for; the main loop runs once it answered.
int run_window_shell(const AppStateWait& state, ShellContext context, const WindowShellOptions& options);

}  // namespace zarvo
