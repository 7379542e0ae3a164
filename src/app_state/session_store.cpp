// The session part of a store save and of the start-up load.
#include "app_state/session_store.h"

namespace zarvo {

bool session_has_records(const AppStore&, const std::string&) { return false; }

}  // namespace zarvo
