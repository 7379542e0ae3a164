// Readers of an official session object: the refresh token, the expiry and
// the normalised session. The access token reader
// sits beside the credential scrub (app_state/credential_scrub.h), which the
// store writers use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// "refreshToken", else "refresh_token", trimmed, when the session is an object
// and the member is a non-blank text; else none.
std::optional<std::string> session_refresh_token(const Json& session);

// An epoch time in milliseconds from an integer, a text of digits with an
// optional sign, or an RFC 3339 text; numbers of 10,000,000,000 or less are
// seconds and are multiplied by 1,000 (saturating).
std::optional<int64_t> parse_epoch_number(const Json& value);
// A text claim of a JSON web token (its second piece, base64url without
// padding, unverified), trimmed; none when blank, no text or undecodable.
std::optional<std::string> jwt_claim_text(std::string_view token, std::string_view claim);
// The "exp" claim of a JSON web token, in milliseconds (saturating); none
// when the token does not decode or the claim is no integer.
std::optional<int64_t> jwt_expiry(std::string_view token);
// The session's expiry: "expiresAt", else "expires_at", else the expiry of
// its access token.
std::optional<int64_t> session_expiry_ms(const Json& session);
// A copy of the session object with "refreshToken" set to the given token
// (when not blank), and "tokenType" and "expiresAt" added when missing; none
// for a session that is no object.
std::optional<Json> normalize_session_object(const std::optional<Json>& session,
                                             const std::optional<std::string>& refresh_token);

}  // namespace zarvo
