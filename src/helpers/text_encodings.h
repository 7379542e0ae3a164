// Text encodings that requests and data URLs need: RFC 3986
// percent-encoding and lenient base64 decoding. (Percent-decoding sits with
// the text basics.)
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// Standard base64, with or without padding, line breaks and spaces ignored.
Result<std::string> decode_base64_lenient(std::string_view text);
// Strict standard base64: with `padded`, canonical "=" padding is required;
// without, no "=" may appear. Nothing else is skipped.
Result<std::string> decode_base64_strict(std::string_view text, bool padded);
// Standard base64 (RFC 4648 alphabet) with "=" padding.
std::string encode_base64(std::string_view bytes);
// RFC 3986 percent-encoding keeping only the unreserved characters.
std::string percent_encode(std::string_view text);

}  // namespace zarvo
