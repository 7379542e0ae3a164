// Naming a file's MIME type and kind from its name alone.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo {

struct MimeGuess {
  std::string mime;
  std::string kind;  // "image", "video", "audio", "text", "document" or "binary"
};

// Looks only at the extension of the last component (letter case ignored);
// the file need not exist. Unknown or missing extensions give
// "application/octet-stream" with kind "binary".
MimeGuess guess_mime_type(const std::filesystem::path& path);

}  // namespace zarvo
