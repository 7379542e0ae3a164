// The setup hook both shells run before serving: tell the front end the
// indexing status and a waiting diagnostic report, restore the long-lived
// runtimes, warm the agent prompts, then start the delayed refresh of the
// official data. Every failing step is logged and the hook goes on. With a
// window, the warm-up, the refreshes and the clean-ups start once the page's
// first call has been answered (`SetupMainWindow::after_first_reply`).
#pragma once

#include "app_state/app_state.h"
#include "shell/app_setup_hook.h"

namespace zarvo {

// On the shell's main thread, once; `main_window` is null without a window.
// The state must outlive the process's use of it (the delayed refresh keeps it).
void run_app_setup(AppState& state, SetupMainWindow* main_window);

// On the blocking pool, one after the other: the background refresh of the
// official data when `refresh_first` (a signed-in start), the official account
// bootstrap, then the pricing refresh; then a check every 60 seconds (the
// first at once) that starts a background refresh of the official data when
// it is due.
void run_delayed_startup_refresh(AppState& state, bool refresh_first);

}  // namespace zarvo
