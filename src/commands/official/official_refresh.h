// Keeping the official sign-in alive: renewing the session with its refresh
// token (one renewal at a time, guarded by the auth generation), the one
// authorized request path of the account operations (renew when due, renew
// and repeat once after an expired-login answer), the expired-login test,
// the official model list, and giving the sign-in up when a model call's 401
// cannot be answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "official_support/official_api.h"

namespace zarvo {

struct AppState;

// Renews the session of `settings` (the caller's working copy, brought up to
// date from the store first). Without `force` a session not yet due comes
// back unchanged. On success the copy holds the new session and has been
// committed; a failure that needs a new sign-in clears the session and
// commits that. While the renewal holds its lock no official request hands
// a 401 over: a 401 is an answer here, never a wait on this same lock.
Result<std::optional<Json>> refresh_official_session(AppState& state, Json& settings, bool force,
                                                     std::string_view reason,
                                                     std::optional<uint64_t> expected_generation);

// One authorized request under the API root (`path` may carry a query); the
// body of the answer whatever its status, unless it means an expired login
// even after one renewal and repeat.
Result<Json> official_request_with_refresh(AppState& state, Json& settings, std::string_view method,
                                           std::string_view path, const std::optional<Json>& body, bool preflight,
                                           std::optional<uint64_t> expected_generation);

// The same request, answering the reply with its HTTP status, so a caller
// that tries paths in turn can tell an answer from a refusal.
Result<OfficialApiReply> official_request_with_refresh_reply(AppState& state, Json& settings, std::string_view method,
                                                             std::string_view path, const std::optional<Json>& body,
                                                             bool preflight,
                                                             std::optional<uint64_t> expected_generation);

// A 401, or an error code or message of the body that says the login expired.
bool official_token_expired(int status, const Json& body);

// "/models" through the authorized request; the cached list when that fails
// or answers no items.
std::vector<Json> fetch_official_models_with_refresh(AppState& state, Json& settings,
                                                     std::optional<uint64_t> expected_generation);

// Clears the session in `settings`, commits that under `source` and asks for
// a new sign-in with `message`; a sign-in made since `expected_generation`
// is left alone. Never fails.
void give_up_official_session(AppState& state, Json& settings, std::string_view source, std::string_view message,
                              std::optional<uint64_t> expected_generation);

// A model call's 401 could not be answered: the session is cleared (reason
// "official-ai-reauth", guarded by `generation`) and the runtime asks for a
// new sign-in. Never fails.
void handle_official_login_expired(AppState& state, std::optional<uint64_t> generation = std::nullopt);

}  // namespace zarvo
