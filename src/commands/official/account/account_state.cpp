// "auth:get-state": the sign-in state as the front end shows it.
#include "auth/auth_runtime.h"
#include "commands/official/account/account_channels.h"

namespace zarvo {

Result<Json> auth_get_state(AppState& state, const Json&) {
  // A runtime whose lock is broken reads as never signed in: the front end
  // then offers the sign-in instead of showing an error.
  // The members keep the order the "auth:state-changed" events write.
  auto snapshot = auth_state_snapshot(state);
  return record_to_ordered_value(snapshot.ok() ? *snapshot : AuthStateSnapshot{});
}

}  // namespace zarvo
