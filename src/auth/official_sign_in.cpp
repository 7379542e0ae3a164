// Official sign-in state (no sign-in runtime yet).
#include "auth/official_sign_in.h"

namespace zarvo {

bool official_signed_in(const AppState&) { return false; }

}  // namespace zarvo
