// The official refresh's in-flight flag, until the refresh exists.
#include "auth/official_refresh_status.h"

namespace zarvo {

bool official_refresh_inflight(const AppState&) { return false; }

}  // namespace zarvo
