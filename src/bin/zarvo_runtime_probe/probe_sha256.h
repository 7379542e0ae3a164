// SHA-256 of a text as lower-case hex: what the app keeps as the digest of a
// server launch the user approved, so a throwaway home can hold one.
#pragma once

#include <string>
#include <string_view>

namespace probe {

std::string sha256_hex(std::string_view bytes);

}  // namespace probe
