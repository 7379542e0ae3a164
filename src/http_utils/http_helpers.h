// Small shared pieces around HTTP: reading the error answers of outside
// services and their two standard wordings, base URL normalising, and the
// text encodings that requests need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// What a failed JSON HTTP call said.
struct HttpJsonError {
  std::string message;  // never empty
  std::string raw;
  std::optional<std::string> code;
  uint16_t status = 0;
};

std::string trim_trailing_slashes(std::string_view text);
std::optional<std::string> json_string_or_int_text(const Json* value);
HttpJsonError extract_error_message(uint16_t status, const Json& value);
HttpJsonError http_json_error_from_response(uint16_t status, std::string_view body);
// "<what> failed: HTTP <status>[ [code=<code>]] <message>" and the raw line.
std::string format_http_error_message(std::string_view what, const HttpJsonError& error);
std::string format_http_error_log(std::string_view tag, std::string_view method, std::string_view url,
                                  const HttpJsonError& error);
// A bare Anthropic API address gains "/v1"; everything else is unchanged.
std::string normalize_anthropic_base_url(std::string_view text);
// Standard base64, with or without padding, line breaks and spaces ignored.
Result<std::string> decode_base64_lenient(std::string_view text);
// RFC 3986 percent-encoding keeping only the unreserved characters.
std::string percent_encode(std::string_view text);

}  // namespace zarvo
