// E-mail messages (eml) read as text: the header searched for the subject
// and attachment names, the body kept as written (no MIME decoding: encoded
// parts, boundary lines and part headers stay in the text).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "document_parse/parsed_section.h"

namespace zarvo {

SectionsResult parse_eml_file(const std::filesystem::path& path);
// A message held in memory (an archive entry), parsed in memory.
SectionsResult parse_eml_bytes(const std::string& entry_name, std::string_view bytes);
// The value of `key` in one header line (exact case), trimmed of white
// space and then of double quotes.
std::optional<std::string> header_field_value(std::string_view line, std::string_view key);

}  // namespace zarvo
