// The one authorized request path of the official-account operations: renew
// when due, renew and repeat once after an answer that means an expired
// login; the expired-login test; the official model list through it.
#include <string>

#include "auth/auth_runtime.h"
#include "commands/official/official_refresh.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "logging/redaction_registry.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"

namespace zarvo {

namespace {

std::string error_code_text(const Json& body) {
  for (const char* name : {"code", "errorCode", "error_code", "status", "statusCode"}) {
    const Json* member = find_member(body, name);
    if (!member) continue;
    if (member->is_string() && !is_blank(member->get_ref<const std::string&>()))
      return trim_text(member->get_ref<const std::string&>());
    if (member->is_number_unsigned() && member->get<uint64_t>() <= uint64_t(INT64_MAX))
      return std::to_string(member->get<uint64_t>());
    if (member->is_number_integer() && !member->is_number_unsigned()) return std::to_string(member->get<int64_t>());
  }
  return {};
}

}  // namespace

bool official_token_expired(int status, const Json& body) {
  if (status == 401) return true;
  if (body.is_object()) {
    const std::string code = text_ascii_upper(error_code_text(body));
    for (const char* expired :
         {"401", "40101", "UNAUTHORIZED", "AUTH_EXPIRED", "TOKEN_EXPIRED", "INVALID_GRANT", "ACCESS_TOKEN_EXPIRED"})
      if (code == expired) return true;
  }
  std::string message = text_ascii_lower(official_error_message(body));
  for (const char* phrase : {"invalid_grant", "token expired", "refresh token revoked", "登录过期"})
    if (message.find(phrase) != std::string::npos) return true;
  return false;
}

Result<Json> official_request_with_refresh(AppState& state, Json& settings, std::string_view method,
                                           std::string_view path, const std::optional<Json>& body, bool preflight,
                                           std::optional<uint64_t> expected_generation) {
  ZARVO_TRY_ASSIGN(OfficialApiReply reply, official_request_with_refresh_reply(state, settings, method, path, body,
                                                                               preflight, expected_generation));
  return std::move(reply.body);
}

Result<OfficialApiReply> official_request_with_refresh_reply(AppState& state, Json& settings, std::string_view method,
                                                             std::string_view path, const std::optional<Json>& body,
                                                             bool preflight,
                                                             std::optional<uint64_t> expected_generation) {
  std::string path_text(path);
  if (preflight && official_session_needs_refresh(settings)) {
    log_official_auth_text(state, "request-preflight-refresh", "path=" + path_text);
    ZARVO_TRY_STATUS(refresh_official_session(state, settings, false, "preflight", expected_generation));
  }
  // This path renews and repeats on its own; the 401 hand-off would renew a
  // second time and repeat with another credential.
  auto send = [&]() {
    ScopedNoOfficial401Handoff no_handoff;
    return call_official_api_authorized(settings, method, path, body);
  };
  ZARVO_TRY_ASSIGN(OfficialApiReply reply, send());
  if (!official_token_expired(reply.status, reply.body)) return reply;

  log_official_auth_line(state, "request-unauthorized",
                         "path=" + path_text + " status=" + std::to_string(reply.status) + " retrying refresh");
  ZARVO_TRY_STATUS(refresh_official_session(state, settings, true, "retry", expected_generation));
  ZARVO_TRY_ASSIGN(OfficialApiReply repeated, send());
  if (!official_token_expired(repeated.status, repeated.body)) return repeated;

  std::string message = remove_known_secrets(official_error_message(repeated.body));
  AuthErrorKind kind = classify_auth_failure(message);
  log_official_auth_line(state, "request-retry-failed",
                         "path=" + path_text + " kind=" + auth_error_kind_log_form(kind) + " error=" + message);
  if (kind == AuthErrorKind::ReauthRequired)
    give_up_official_session(state, settings, "official-auth-unauthorized", message, expected_generation);
  else (void)mark_auth_degraded(state, message, kind);
  return Error{std::move(message)};
}

std::vector<Json> fetch_official_models_with_refresh(AppState& state, Json& settings,
                                                     std::optional<uint64_t> expected_generation) {
  auto answer =
      official_request_with_refresh(state, settings, "GET", "/models", std::nullopt, true, expected_generation);
  if (answer.ok())
    if (auto items = extract_list_items(*answer); items && !items->empty()) return std::move(*items);
  return read_cached_official_models(settings);
}

}  // namespace zarvo
