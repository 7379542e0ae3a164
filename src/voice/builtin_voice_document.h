// The built-in voice catalog document: the JSON file "voices/builtin-voices.json"
// of the program's resources (installed under share/zarvo, else the
// resources/ of the checkout it was built from), shipped with the program.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace zarvo {

std::filesystem::path builtin_voice_document_path();

// The document's text. The error names the file: one that is missing, or
// cannot be read.
Result<std::string> read_builtin_voice_document(const std::filesystem::path& file);

}  // namespace zarvo
