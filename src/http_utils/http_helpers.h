// Small shared pieces around HTTP: reading the error answers of outside
// services and their two standard wordings, and base URL normalising. The
// text encodings that requests need are helpers/text_encodings.h.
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

}  // namespace zarvo
