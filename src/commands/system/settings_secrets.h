// Secrets in the settings as callers outside the window see them: API keys,
// tokens and the official session are masked, and a masked value that comes
// back in a save never replaces the stored secret.
#pragma once

#include <string>
#include <string_view>

#include "helpers/secret_mask.h"
#include "helpers/secret_setting_keys.h"
#include "json/json_write.h"

namespace zarvo {

// A copy with every secret setting masked, and every credential member of
// every setting that holds JSON (as text or as a value), at any depth.
Json mask_settings_secrets(const Json& settings);
// The payload without masked secrets: masked settings are dropped, and a
// masked credential member inside a JSON setting gets the stored text at its
// place (a source of "ai_sources_json" is found by its id), or goes.
Json restore_masked_secrets(const Json& payload, const Json& stored);
// Whether `value`, given for `key` in a save (its masks restored), is what
// the settings hold already: the same value, or JSON text that reads the
// same. A key the settings do not hold is changed by any value.
bool setting_value_unchanged(const Json& stored, std::string_view key, const Json& value);

}  // namespace zarvo
