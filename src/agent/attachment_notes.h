// The note line a user message carries for each attached file: its name,
// its kind and whether the model got it directly or must read it with a
// tool, and for a video the exact tool calls that reach it.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// `kind` trimmed and ASCII lower-cased; "binary" when missing or blank.
std::string attachment_kind(const Json& attachment);
// `name` trimmed; none when missing, no text or blank.
std::optional<std::string> json_name_field(const Json& value);
std::string attachment_note_line(const Json& attachment, bool given_directly);

}  // namespace zarvo
