// How the advisor and member channels read their payloads: trimmed texts,
// the member id under "advisorId" else "id", and the change event.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// The member's trimmed text when it holds a non-blank string.
std::optional<std::string> advisor_payload_text(const Json& payload, const char* key);
// "advisorId", else "id", else "".
std::string advisor_id_of(const Json& payload);
// The payload itself when it is a non-blank string, trimmed; else "".
std::string payload_string_of(const Json& payload);
// "advisors:changed" {"advisorId"}.
void emit_advisors_changed(const std::string& advisor_id);

}  // namespace zarvo
