// Turning a base64 text or a data URL that a channel receives into a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// The base64 text of 512 MiB: longer data is refused before decoding.
inline constexpr uint64_t kBase64PayloadLimit = (536'870'912ULL + 2) / 3 * 4;

// The bytes of a trimmed base64 text, or of the part after the first comma
// of a data URL (when that part is not blank): strict standard base64 with
// canonical padding, then without padding; "base64 decode failed: …" when
// neither takes it.
Result<std::string> decode_base64_payload(std::string_view text);

// Decodes the payload and writes it to a new file `dir / name` (a fresh name
// beside it when that exists); nothing is written for undecodable data.
// Answers the file's path.
Result<std::filesystem::path> write_base64_payload_to_file(std::string_view text, const std::filesystem::path& dir,
                                                           const std::string& name);

}  // namespace zarvo
