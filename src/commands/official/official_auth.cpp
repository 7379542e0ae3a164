// The official login's answer to an HTTP 401 of a model request.
#include "commands/official/official_auth.h"

#include "app_state/app_state.h"
#include "auth/auth_runtime.h"
#include "commands/official/official_refresh.h"
#include "commands/official/official_shared.h"
#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr const char* kLoginExpired = "登录失效，请重新登录";

}  // namespace

bool request_used_current_login(const Json& settings, const std::optional<std::string>& bearer_key) {
  std::string sent = bearer_key ? trim_text(*bearer_key) : std::string();
  if (auto api_key = official_session_api_key(settings)) {
    return sent.empty() || sent == *api_key || sent == official_session_access_token(settings).value_or("");
  }
  return current_access_token(settings).has_value();
}

Result<std::optional<std::string>> handle_ai_http_401(AppState& state, const std::string& url,
                                                      const std::optional<std::string>& bearer_key,
                                                      std::string_view log_label) {
  auto read_generation = current_auth_generation(state);
  std::optional<uint64_t> generation;
  if (read_generation.ok()) generation = *read_generation;
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  if (!is_official_request_url(settings, url)) return std::optional<std::string>();
  if (!request_used_current_login(settings, bearer_key)) return std::optional<std::string>();

  log_official_auth_line(state, "ai-401",
                         "reason=" + std::string(log_label) + " url=" + url + " attempting token refresh");
  auto refreshed = refresh_official_session(state, settings, true, "ai-401", generation);
  if (!refreshed.ok()) {
    log_official_auth_line(state, "ai-401-refresh-failed", "url=" + url + " error=" + refreshed.error());
    handle_official_login_expired(state, generation);
    return Error{kLoginExpired};
  }
  std::optional<std::string> credential;
  if (url.find("/ai/video-retalk/") != std::string::npos) {
    credential = official_session_access_token(settings);
    if (!credential) credential = official_session_api_key(settings);
  } else {
    credential = official_session_api_key(settings);
  }
  if (credential && !is_blank(*credential)) {
    log_official_auth_line(state, "ai-401-refresh-success", "url=" + url);
    return credential;
  }
  log_official_auth_line(state, "ai-401-refresh-missing-token", "url=" + url);
  handle_official_login_expired(state, generation);
  return Error{kLoginExpired};
}

}  // namespace zarvo
