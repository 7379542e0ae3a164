// Fingerprinting a file's content, or a text's.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// The SHA-256 of the regular file's bytes as 64 lower-case hex digits,
// streamed through one 64 KiB buffer; an open or read failure gives the
// system's text, a pipe, a device or a folder "not a regular file" (opened
// without blocking, never read).
Result<std::string> sha256_file_hex(const std::filesystem::path& path);
// The same of the open file `fd`, read from its start (its offset untouched).
Result<std::string> sha256_descriptor_hex(int fd);

// The SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_text_hex(std::string_view bytes);
// The same of pieces taken one after the other (empty should SHA-256 fail).
std::string sha256_pieces_hex(std::span<const std::string_view> pieces);

}  // namespace zarvo
