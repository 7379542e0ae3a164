// Small text forms shared by the learning run's documents: numbers in their
// shortest decimal form and the account facts read from "profile.json".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// The shortest decimal text that reads back as the same value, without an
// exponent and without a fraction for whole numbers (50, 12.5, 0.35).
std::string decimal_text(double value);

// The profile member when the profile is an object and the member a text
// that is not blank; trimmed.
std::optional<std::string> profile_text(const Json& profile, std::string_view key);

// "username", else "未命名账号".
std::string account_display_name(const Json& profile);

}  // namespace zarvo
