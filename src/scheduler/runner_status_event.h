// "torvane:runner-status": the status view of the store's torvane runner
// state (its tasks, never its projects), sent to the front end after a change
// to the background tasks.
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

// Builds the view under the store lock (from the texts kept beside the store:
// a view of an unchanged runner is not built again) and emits it at once;
// nothing when the lock is broken.
void emit_torvane_runner_status(const AppState& state);

// Asks for the view to be sent shortly and returns at once: the asks of one
// short moment, and those made while a view is on its way out, are answered
// by one event whose view is built after the last of them, so every ask is
// followed by an event showing a state at least as new as the one it saw.
// The scheduler's runs ask this way: one run asks four or five times within
// milliseconds, and at thousands of tasks each view is megabytes. The sends
// run in the state's detached work, which the state waits for as it ends.
void send_torvane_runner_status_soon(AppState& state);

}  // namespace zarvo
