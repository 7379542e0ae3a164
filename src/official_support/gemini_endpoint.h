// The address of a Gemini-protocol request: base, path and the API key as
// the "key" query parameter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The base trimmed and without trailing "/", then the path; with a key that
// is not blank, "?key=" and the trimmed key percent-encoded as a query value
// (a key of letters, digits, "-" and "_" is written as it is), so no key can
// add a parameter or end the address. Never fails.
std::string gemini_endpoint_url(std::string_view base_url, std::string_view path,
                                const std::optional<std::string>& api_key);

}  // namespace zarvo
