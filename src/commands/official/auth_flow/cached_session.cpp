// The cached session and user replies.
#include "commands/official/auth_flow/cached_session.h"

#include "app_state/store_access.h"
#include "commands/official/official_shared.h"
#include "official_support/official_session.h"

namespace zarvo {

Result<Json> cached_session_reply(AppState& state, const Json&) {
  return with_store(state, [](const AppStore& store) {
    std::optional<Json> session = load_auth_session(store_settings(store));
    return Json{{"success", true}, {"session", session ? *session : Json(nullptr)}};
  });
}

Result<Json> cached_user_reply(AppState& state, const Json&) {
  return with_store(state, [](const AppStore& store) {
    return Json{{"success", true}, {"user", session_user_object(store_settings(store))}};
  });
}

}  // namespace zarvo
