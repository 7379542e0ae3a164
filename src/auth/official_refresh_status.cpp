// The official refresh's in-flight flag, read from the application state.
#include "auth/official_refresh_status.h"

namespace zarvo {

bool official_refresh_inflight(const AppState& state) { return state.official_refresh_running.load(); }

}  // namespace zarvo
