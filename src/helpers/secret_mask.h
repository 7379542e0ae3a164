// How a secret text is shown to anyone but its owner's own storage: eight
// stars, then its last four characters when it is long enough that they give
// nothing useful away. A value that comes back masked never replaces the
// stored secret. The same holds for the credential members of a JSON value,
// found by their names wherever they sit.
#pragma once

#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

inline constexpr std::string_view kMaskedSecretPrefix = "********";

bool is_masked_secret(const Json& value);
std::string mask_secret_text(std::string_view secret);

// Whether a JSON member of this name holds a credential. Compared in small
// letters without "_", "-" and spaces: "key", a name ending in "apikey",
// "accesskey", "secretkey", "privatekey", "token" or "secret", or holding
// "password"; "authorization" and "cookie".
bool is_secret_member_name(std::string_view name);

// Masks every non-blank text held by a member so named, at any depth of the
// value (walked with its own list of open containers). Whether anything was
// masked.
bool mask_secret_members(Json& value);

// The way back: each masked text of a member so named in `incoming` gets the
// text at the same place of `stored` (members by name, array elements by
// their "id" text, or by position where neither has one); with none there,
// the member is removed. Whether anything changed.
bool restore_secret_members(Json& incoming, const Json& stored);

}  // namespace zarvo
