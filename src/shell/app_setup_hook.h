// The setup hook a shell runs once, on its main thread, after its event sink
// is installed and before it answers any request (the window serves its
// page's files meanwhile): the program entry hands it in (the shells know
// nothing of start-up).
#pragma once

#include <functional>

#include "core/result.h"

namespace zarvo {

struct AppState;

// The main window as the setup hook may change it; the headless shell has none.
struct SetupMainWindow {
  // Replaces the window manager's title bar by the window's own header bar
  // (title and window buttons drawn by the window), before it is shown.
  std::function<Status()> use_own_title_bar;
};

using AppSetupHook = std::function<void(AppState& state, SetupMainWindow* main_window)>;

}  // namespace zarvo
