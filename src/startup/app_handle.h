// The process-wide application handle: start-up publishes the application
// state here once its setup is done, for code that runs outside any command
// (the answer to a model endpoint's HTTP 401). Empty until then.
#pragma once

namespace zarvo {

struct AppState;

// The first published state stays; the state must outlive the process's use.
void publish_app_handle(AppState* state);
AppState* published_app_handle();

}  // namespace zarvo
