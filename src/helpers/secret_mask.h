// How a secret text is shown to anyone but its owner's own storage: eight
// stars, then its last four characters when it is long enough that they give
// nothing useful away. A value that comes back masked never replaces the
// stored secret.
#pragma once

#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

inline constexpr std::string_view kMaskedSecretPrefix = "********";

bool is_masked_secret(const Json& value);
std::string mask_secret_text(std::string_view secret);

}  // namespace zarvo
