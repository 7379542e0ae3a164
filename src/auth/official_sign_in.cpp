// Official sign-in state, read from the auth runtime.
#include "auth/official_sign_in.h"

namespace zarvo {

bool official_signed_in(const AppState& state) {
  auto signed_in = state.auth_runtime.with(
      [](AuthRuntime& runtime) { return runtime.session.has_value() || runtime.refresh_token.has_value(); });
  return signed_in.ok() && *signed_in;
}

}  // namespace zarvo
