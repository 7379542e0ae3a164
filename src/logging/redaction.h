// Redaction of text and JSON that leaves the process as log lines, traces or
// diagnostic bundles: credentials are replaced, inline base64 payloads are
// shortened to a placeholder that keeps their size, and home-folder paths lose
// the user's name. Every operation is pure and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// The full text redaction: base64 payloads, bearer tokens, named secrets and
// secret query-string values, home folders; then trimmed and cut to `limit`
// characters ("..." appended when cut).
std::string redact_text(std::string_view text, size_t limit);
// Only the two base64 rules (data URLs and long base64 runs).
std::string redact_embedded_base64(std::string_view text);
// A new value with every text redacted and cut, secret-named members masked
// and payload members shortened.
Json redact_log_fields(const Json& value, size_t limit);
// As redact_log_fields, and raw-body members become one redacted text.
Json redact_json_value(const Json& value, size_t limit);
// Response headers for traces: the literal secret, bearer authorization lines
// and "sk-" keys replaced by "<REDACTED>".
std::string redact_auth_headers(std::string_view text, const std::optional<std::string>& secret);
// Every text inside `value` that is a base64 data URL, of any length,
// shortened to the placeholder (in place).
void redact_base64_in_json(Json& value);
// Only the data-URL rule, without trimming or limit.
std::string redact_data_urls(std::string_view text);
// Estimated decoded size of a base64 text.
uint64_t base64_decoded_len(std::string_view text);

}  // namespace zarvo
