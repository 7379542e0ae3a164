// The headless shell: the window commands for scripts, tests and machines
// without a display. Requests arrive as JSON lines on the input
// ({"id":N,"cmd":"<command>","args":{...}}), replies and front-end events
// leave as JSON lines on the output ({"id":N,"ok":true,"value":...},
// {"id":N,"ok":false,"error":"..."}, {"event":"<name>","payload":...}).
// It calls the same `window_command_handler` as the window.
#pragma once

#include <istream>
#include <ostream>

#include "app_state/app_state.h"
#include "shell/app_setup_hook.h"

namespace zarvo {

// Runs the setup hook (without a main window) once its event sink is in
// place, serves until the input ends, then waits until every call already
// received has been answered; returns the exit code (0).
int run_headless_shell(AppState& state, std::istream& in, std::ostream& out, const AppSetupHook& setup = {});

}  // namespace zarvo
