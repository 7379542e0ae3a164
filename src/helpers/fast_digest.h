// A fast fingerprint of bytes, for telling whether a file still holds what
// was written (not for anything an adversary could choose).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zarvo {

// The XXH3 128-bit hash of the pieces taken one after the other, as 32
// lower-case hex digits (the high half first).
std::string xxh3_128_pieces_hex(std::span<const std::string_view> pieces);
std::string xxh3_128_text_hex(std::string_view bytes);

}  // namespace zarvo
