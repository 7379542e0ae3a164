// Keeping the official account's secrets out of trace lines: the secrets the
// settings hold (the session's tokens and key, every realm's session, the
// cached full API keys) and token or key members written as JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// Every non-blank token and key of the current session, of the per-realm
// sessions and of the cached API key records.
std::vector<std::string> official_secret_values(const Json& settings);
// `text` with those secrets replaced by "[REDACTED]" and the text values of
// token and key members ("access_token", "apiKey", the "key" of key replies,
// …) masked.
std::string redact_official_secrets(std::string_view text, const Json& settings);

}  // namespace zarvo
