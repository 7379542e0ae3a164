// The small rules every account operation shares: platform ids and their
// aliases, the platform check of a batch, the account id rule, optional
// texts trimmed, the short text digest, and the date key and newest-first
// order of imported records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kInvalidPlatform = "平台标识无效";
inline constexpr const char* kPlatformMismatch = "请求平台与账号档案平台不一致";

// The platform id of a text: trimmed (Unicode white space), ASCII letters
// lower-cased, an alias replaced by its id; "平台标识无效" unless the result
// is a non-empty text of a-z, 0-9, "_" and "-".
Result<std::string> parse_account_platform(std::string_view text);

// Whether a platform id is well formed (a non-empty text of a-z, 0-9, "_", "-").
bool is_account_platform_id(std::string_view platform);

// A batch's platform against its account's: none passes; otherwise it must
// parse to the account's platform exactly.
Status check_request_platform(const std::optional<std::string>& requested, const std::string& account_platform);

// The text trimmed; none when absent or nothing is left.
std::optional<std::string> trim_to_option(const std::optional<std::string>& text);

// SipHash-1-3 (both keys zero) of the text's bytes and one byte 0xFF, in
// lower-case hexadecimal without leading zeros.
std::string text_hash_hex(std::string_view text);

// The account id a session names: "account-" + the sanitized platform user
// id, else + the digest of the home page, else + the digest of the platform
// text as received, ":" and `now`. The two texts come trimmed.
std::string account_id_for(std::string_view platform_text, const std::optional<std::string>& platform_user_id,
                           const std::optional<std::string>& homepage_url, std::string_view now);

// The trimmed text of the first of "updatedAt", "capturedAt", "publishedAt",
// "createdAt" that holds a non-blank string; empty when none does.
std::string record_date_key(const Json& record);

// Whether `a` goes before `b`: the greater date key first, then the greater
// trimmed "id"; false when both are equal (a stable sort keeps their order).
bool newer_record_first(const Json& a, const Json& b);

}  // namespace zarvo
