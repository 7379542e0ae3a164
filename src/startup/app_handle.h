// The process-wide application handle slot: start-up publishes the
// application state here once its setup is done, for start-up work that runs
// outside any command and is handed no state. Empty until then. (The answer
// to a model endpoint's HTTP 401 does not read it: start-up hands that in,
// http_utils/http_401_handler.h.)
#pragma once

namespace zarvo {

struct AppState;

// The first published state stays; the state must outlive the process's use.
void publish_app_handle(AppState* state);
AppState* published_app_handle();

}  // namespace zarvo
