// How the chat session channels read their payloads: a bare JSON string as
// the one argument, text keys that count only when they hold non-blank text
// (used trimmed), and the optional "limit".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// The payload itself when it is a JSON string, trimmed; the empty text for
// any other payload.
std::string bare_payload_text(const Json& payload);
// The key's value when the payload is an object and the value a non-blank
// JSON string, trimmed.
std::optional<std::string> payload_text(const Json& payload, std::string_view key);
// "limit" when it is a JSON integer of 0 or more.
std::optional<uint64_t> payload_limit(const Json& payload);

// {"success": true}
Json success_reply();
// {"success": false, "error": text}
Json refusal_reply(std::string_view error);

}  // namespace zarvo
