// The sign-in channels and the login completion they share.
#include "commands/official/auth_flow/sign_in.h"

#include <algorithm>
#include <optional>
#include <string>

#include "ai_model_manager/official_ai_source.h"
#include "app_state/settings_keys.h"
#include "auth/auth_runtime.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "commands/official/auth_flow/auth_flow_request.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_session_reset.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "http_utils/http_helpers.h"
#include "official_support/account_caches.h"
#include "official_support/json_integer.h"
#include "official_support/official_api.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr LoginFlowNames kSmsLogin{"sms-login", "login-sms", "official-login-sms"};
constexpr LoginFlowNames kSmsRegister{"sms-register", "register-sms", "official-register-sms"};
constexpr LoginFlowNames kWechatCode{"wechat-code", "login-wechat-code", "official-login-wechat-code"};

bool has_text_member(const Json& session, const char* key) { return json_non_empty_string(session, key).has_value(); }

// The expiry as the trace shows it: a whole number, 0 when unreadable.
int64_t expiry_for_trace(const Json& session) {
  const Json* expires = find_member(session, "expiresAt");
  if (!expires) return 0;
  return json_to_i64(*expires).value_or(0);
}

std::string login_trace_detail(std::string_view mode, const Json& session) {
  std::string detail = "mode=";
  detail += mode;
  detail += " sessionAccess=";
  detail += has_text_member(session, "accessToken") ? "true" : "false";
  detail += " refreshToken=";
  detail += has_text_member(session, "refreshToken") ? "true" : "false";
  detail += " expiresAt=" + std::to_string(expiry_for_trace(session));
  return detail;
}

// The cached model list written back in its normalised form, and the
// official source rebuilt from it for the new login's key.
void sync_official_model_cache(Json& settings) {
  std::vector<Json> models = read_cached_official_models(settings);
  put_json_list_text(settings, settings_key::kOfficialModels, models);
  if (!models.empty()) build_official_ai_source(settings, models, false);
}

// Sends the sign-in request and completes the login; the sign-in answer.
Result<Json> sign_in(AppState& state, std::string_view path, const Json& body, const LoginFlowNames& names) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  ZARVO_TRY_ASSIGN(OfficialApiReply answer, call_official_api_public_with_status(as_read, "POST", path, body));
  // A refusal that says why (a wrong or expired code) is the person's answer;
  // only a reply that claims success without a token is the missing token.
  if (auto refusal = sign_in_refusal_text(answer.status, answer.body)) return Error{*refusal};
  ZARVO_TRY_ASSIGN(Json session, complete_official_login(state, as_read, as_read, answer.body, names));
  Json reply = {{"success", true}, {"session", session}, {"routeSynced", true}};
  // The settings update announced the session already; the sign-in names it
  // once more as its own result, and the account data follow in the background.
  emit_session_updated(session);
  (void)start_official_refresh_task(state);
  return reply;
}

Result<Json> sms_sign_in(AppState& state, const Json& payload, std::string_view path, const LoginFlowNames& names) {
  auto request = read_lenient_payload<OfficialAuthRequest>(payload);
  if (!request.phone || !request.code) return Json{{"success", false}, {"error", "请输入手机号和验证码"}};
  Json body = {{"phone", *request.phone},
               {"code", *request.code},
               {"invite_code", request.invite_code ? Json(*request.invite_code) : Json(nullptr)}};
  return sign_in(state, path, body, names);
}

}  // namespace

std::optional<std::string> sign_in_refusal_text(int status, const Json& body) {
  bool refused = status < 200 || status > 299;
  if (const Json* success = find_member(body, "success"); success && success->is_boolean() && !success->get<bool>())
    refused = true;
  if (!refused || session_from_auth_response(body).ok()) return std::nullopt;
  HttpJsonError error = extract_error_message(static_cast<uint16_t>(std::clamp(status, 0, 65535)), body);
  // Without a message of the service's own the reply says nothing a person could act on.
  if (error.message == "HTTP " + std::to_string(error.status)) return std::nullopt;
  return error.message;
}

Result<Json> complete_official_login(AppState& state, const Json& as_read, Json settings, const Json& answer,
                                     const LoginFlowNames& names) {
  ZARVO_TRY_ASSIGN(Json session, session_from_auth_response(answer));
  // The session this sign-in replaces ends here: a key text cached for it
  // must not become the new account's key.
  forget_cached_api_key_secrets(settings);
  save_auth_session(settings, session);
  // A login without a usable key would leave the chat without a credential:
  // nothing is stored until the key is settled.
  ZARVO_TRY_STATUS(ensure_official_api_key(settings));
  sync_official_source_settings(settings);
  sync_official_model_cache(settings);
  // The generation moves just before the write-back, so the flow that moved
  // it last is the one whose settings are stored.
  ZARVO_TRY_ASSIGN(uint64_t generation, advance_auth_generation(state, names.generation_reason));
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, names.update_source, std::nullopt, generation));
  Json stored = load_auth_session(settings).value_or(session);
  log_official_auth_text(state, "login-success", login_trace_detail(names.mode, stored));
  return stored;
}

Result<Json> zarvo_auth_login_sms(AppState& state, const Json& payload) {
  return sms_sign_in(state, payload, "/auth/login/sms", kSmsLogin);
}

Result<Json> zarvo_auth_register_sms(AppState& state, const Json& payload) {
  return sms_sign_in(state, payload, "/auth/register/sms", kSmsRegister);
}

Result<Json> zarvo_auth_login_wechat_code(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<OfficialAuthRequest>(payload);
  if (!request.code) return Json{{"success", false}, {"error", "缺少微信授权 code"}};
  return sign_in(state, "/auth/login/wechat", Json{{"code", *request.code}}, kWechatCode);
}

}  // namespace zarvo
