// Which settings are secret texts as a whole: API keys, tokens, passwords
// and the official sign-in session. Settings that hold JSON are no secret as
// a whole: their credential members are (secret_mask.h).
#pragma once

#include <string_view>

namespace zarvo {

bool is_secret_setting_key(std::string_view key);

}  // namespace zarvo
