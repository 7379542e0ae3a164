// Secrets in the settings as callers outside the window see them: API keys,
// tokens and the official session are masked, and a masked value that comes
// back in a save never replaces the stored secret.
#pragma once

#include <string>
#include <string_view>

#include "helpers/secret_mask.h"
#include "json/json_write.h"

namespace zarvo {

bool is_secret_setting_key(std::string_view key);
// A copy with every secret setting and every source key masked.
Json mask_settings_secrets(const Json& settings);
// The payload without masked secrets: masked settings are dropped, and a
// masked source key in "ai_sources_json" gets the stored key of that source.
Json restore_masked_secrets(const Json& payload, const Json& stored);

}  // namespace zarvo
