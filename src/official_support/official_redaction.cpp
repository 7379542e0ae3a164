// Masking of the official account's secrets in trace text.
#include "official_support/official_redaction.h"

#include <algorithm>
#include <limits>

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "logging/redaction.h"
#include "official_support/account_caches.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

// Replacing a very short text everywhere would garble the line and hint at
// the secret; the service never issues one this short.
constexpr size_t kMinLiteralSecretLength = 6;

constexpr std::string_view kSecretMembers[] = {"accessToken",   "access_token", "refreshToken",
                                               "refresh_token", "apiKey",       "api_key"};

void collect_secrets(const Json& object, std::vector<std::string>& out) {
  for (std::string_view member : kSecretMembers)
    if (auto value = json_non_empty_string(object, member)) out.push_back(*value);
}

}  // namespace

std::vector<std::string> official_secret_values(const Json& settings) {
  std::vector<std::string> out;
  if (auto session = load_auth_session(settings)) collect_secrets(*session, out);
  for (const auto& [realm, session] : read_realm_sessions(settings)) collect_secrets(session, out);
  for (const Json& record : read_json_list_setting(settings, settings_key::kAuthApiKeys)) {
    collect_secrets(record, out);
    if (auto key = json_non_empty_string(record, "key")) out.push_back(*key);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // Longer first, so a secret that contains another is replaced whole.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return out;
}

std::string redact_official_secrets(std::string_view text, const Json& settings) {
  std::string out(text);
  for (const std::string& secret : official_secret_values(settings))
    if (secret.size() >= kMinLiteralSecretLength) out = replace_all(out, secret, "[REDACTED]");
  return redact_json_secret_members(out, {"key"});
}

std::string redact_official_error(std::string_view text, const Json& settings) {
  // No cut: the text is as long as its maker allowed.
  return redact_official_secrets(redact_text(text, std::numeric_limits<size_t>::max()), settings);
}

}  // namespace zarvo
