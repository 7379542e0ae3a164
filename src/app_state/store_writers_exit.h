// The end of a program that made an application state (the app, a
// benchmark): a writer pass keeps what it writes alive and can outlive its
// state, so the program waits for every pass before it returns from main or
// leaves: static destruction would tear down libraries the pass still uses.
#pragma once

namespace zarvo {

// Waits (up to kStoreExitWaitLimit) until no store writer pass of any state
// is queued or running; false, said on standard error, when one still runs.
bool finish_store_writers_at_exit();

}  // namespace zarvo
