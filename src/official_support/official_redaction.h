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
// An error text built from a reply of the service (a body that is not JSON is
// quoted in it), as callers show or log it: the secrets above and every
// credential form the log redaction knows (bearer tokens, "access_token=…",
// "sk-…" keys, token members, the credentials the process holds) masked.
// A reply may carry tokens the settings do not hold yet (a sign-in's).
std::string redact_official_error(std::string_view text, const Json& settings);

}  // namespace zarvo
