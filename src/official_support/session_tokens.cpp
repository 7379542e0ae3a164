// Reading an official session object: its refresh token, its expiry and
// its normalised form.
#include "official_support/session_tokens.h"

#include <charconv>
#include <limits>

#include "app_state/credential_scrub.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

std::optional<std::string> session_refresh_token(const Json& session) {
  if (!session.is_object()) return std::nullopt;
  if (auto token = json_non_empty_string(session, "refreshToken")) return token;
  return json_non_empty_string(session, "refresh_token");
}

namespace {

constexpr int64_t kSecondsCeiling = 10'000'000'000;

int64_t seconds_to_millis(int64_t value) {
  if (value > kSecondsCeiling) return value;
  if (value < std::numeric_limits<int64_t>::min() / 1000) return std::numeric_limits<int64_t>::min();
  return value * 1000;
}

std::optional<int64_t> digits_value(std::string_view text) {
  if (text.empty() || (text[0] == '+' && text.size() > 1 && text[1] == '-')) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> parse_epoch_number(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
      return std::nullopt;
    return seconds_to_millis(value.get<int64_t>());
  }
  if (!value.is_string()) return std::nullopt;
  std::string text = trim_text(value.get_ref<const std::string&>());
  if (auto n = digits_value(text)) return seconds_to_millis(*n);
  return parse_rfc3339_instant(text);
}

namespace {

// The claims of a JSON web token: its second piece as base64url without
// padding, parsed as a JSON object. The signature is not checked.
std::optional<Json> jwt_claims(std::string_view token) {
  size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = token.find('.', first + 1);
  std::string part(
      token.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  if (part.empty() || part.size() % 4 == 1) return std::nullopt;
  for (char& c : part) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (!plain) return std::nullopt;
  }
  auto decoded = decode_base64_lenient(part);
  if (!decoded.ok()) return std::nullopt;
  auto claims = parse_json_value(*decoded);
  if (!claims || !claims->is_object()) return std::nullopt;
  return claims;
}

}  // namespace

std::optional<std::string> jwt_claim_text(std::string_view token, std::string_view claim) {
  auto claims = jwt_claims(token);
  if (!claims) return std::nullopt;
  return json_non_empty_string(*claims, claim);
}

std::optional<int64_t> jwt_expiry(std::string_view token) {
  auto claims = jwt_claims(token);
  if (!claims) return std::nullopt;
  auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number_integer() ||
      (exp->is_number_unsigned() && exp->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())))
    return std::nullopt;
  int64_t seconds = exp->get<int64_t>();
  if (seconds > std::numeric_limits<int64_t>::max() / 1000) return std::numeric_limits<int64_t>::max();
  if (seconds < std::numeric_limits<int64_t>::min() / 1000) return std::numeric_limits<int64_t>::min();
  return seconds * 1000;
}

std::optional<int64_t> session_expiry_ms(const Json& session) {
  if (!session.is_object()) return std::nullopt;
  for (const char* key : {"expiresAt", "expires_at"}) {
    auto it = session.find(key);
    if (it == session.end()) continue;
    if (auto ms = parse_epoch_number(*it)) return ms;
  }
  if (auto token = session_access_token(session)) return jwt_expiry(*token);
  return std::nullopt;
}

std::optional<Json> normalize_session_object(const std::optional<Json>& session,
                                             const std::optional<std::string>& refresh_token) {
  if (!session || !session->is_object()) return std::nullopt;
  Json copy = *session;
  if (refresh_token && !trim_text(*refresh_token).empty()) copy["refreshToken"] = trim_text(*refresh_token);
  if (!copy.contains("tokenType")) copy["tokenType"] = json_non_empty_string(*session, "token_type").value_or("Bearer");
  if (!copy.contains("expiresAt")) copy["expiresAt"] = session_expiry_ms(*session).value_or(0);
  return copy;
}

}  // namespace zarvo
