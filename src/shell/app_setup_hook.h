// The setup hook a shell runs once, on its main thread, after its event sink
// is installed and before it answers any request (the window serves its
// page's files meanwhile): the program entry hands it in (the shells know
// nothing of start-up).
#pragma once

#include <functional>

#include "core/result.h"

namespace zarvo {

struct AppState;

// The main window as the setup hook may change it; the headless shell has no
// window and sets `after_first_reply` alone.
struct SetupMainWindow {
  // Replaces the window manager's title bar by the window's own header bar
  // (title and window buttons drawn by the window), before it is shown.
  std::function<Status()> use_own_title_bar;
  // Holds background work the first screen does not wait for (refreshes,
  // warm-ups, clean-ups) until the page's first call has been answered, so
  // that it does not compete with the page's start for the processor; it
  // runs the work then (the window on its main thread, the headless shell on
  // the thread that wrote the first reply), or after a short limit when no
  // call comes. Unset: the work starts at once.
  std::function<void(std::function<void()>)> after_first_reply;
};

using AppSetupHook = std::function<void(AppState& state, SetupMainWindow* main_window)>;

}  // namespace zarvo
