// Redaction of text and JSON that leaves the process as log lines, traces or
// diagnostic bundles: credentials are replaced, inline base64 payloads are
// shortened to a placeholder that keeps their size, and home-folder paths lose
// the user's name. Every operation never fails; besides its input it reads only
// the registry of known credentials and private folders (redaction_registry.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// The full text redaction: the credentials the process knows, base64
// payloads, bearer tokens, named secrets, secret query-string values and
// "sk-" keys, home folders (the real one included); then trimmed and cut to
// `limit` characters ("..." appended when cut).
std::string redact_text(std::string_view text, size_t limit);
// The text value of every JSON member, written in the text (also as escaped
// JSON inside a JSON text), whose name is_secret_field_name marks or that is
// among `extra_names`, replaced by "[REDACTED]": `"refresh_token":"…"`.
std::string redact_json_secret_members(std::string_view text, std::initializer_list<std::string_view> extra_names = {});
// Only the two base64 rules (data URLs and long base64 runs).
std::string redact_embedded_base64(std::string_view text);
// A new value with every text redacted and cut, secret-named members masked
// and payload members shortened. An array or object nested deeper than
// kJsonNestingBudget (json/json_depth.h) becomes one placeholder text, so a
// value of any depth is redacted without exhausting the stack and the result
// can be written as any other.
Json redact_log_fields(const Json& value, size_t limit);
// As redact_log_fields, and raw-body members become one redacted text.
Json redact_json_value(const Json& value, size_t limit);
// Response headers for traces: the literal secret, bearer authorization lines
// and "sk-" keys replaced by "<REDACTED>".
std::string redact_auth_headers(std::string_view text, const std::optional<std::string>& secret);
// Every text inside `value` that is a base64 data URL, of any length,
// shortened to the placeholder (in place, at any depth).
void redact_base64_in_json(Json& value);
// Only the data-URL rule, without trimming or limit.
std::string redact_data_urls(std::string_view text);
// The credential rules alone, nothing else changed (no cut, no trim, paths
// and payloads kept): the credentials the process knows, bearer tokens and
// "sk-" keys replaced by "[REDACTED]". For replies to callers outside the
// window, which must see no key in clear whatever their channel answers.
std::string redact_credentials(std::string_view text);
// Every text inside `value` (member names aside) through redact_credentials,
// in place, at any depth; parts written ahead as their text (pre-written
// values) are read back into their tree first.
void redact_credentials_in(Json& value);
// Whether a JSON member of this name holds a credential (compared trimmed and
// in small letters); such members are logged as "[REDACTED]".
bool is_secret_field_name(std::string_view name);
// Estimated decoded size of a base64 text.
uint64_t base64_decoded_len(std::string_view text);

}  // namespace zarvo
