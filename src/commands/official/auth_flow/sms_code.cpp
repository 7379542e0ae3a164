// The SMS code request of the sign-in.
#include "commands/official/auth_flow/sms_code.h"

#include "commands/official/auth_flow/auth_flow_request.h"
#include "helpers/request_payload.h"
#include "official_support/official_api.h"

namespace zarvo {

Result<Json> request_sms_code(AppState& state, Json body) {
  // The copy is taken and the lock released before the request: the
  // transport's trace lines take the store lock themselves.
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  return call_official_api_public(settings, "POST", "/auth/send-sms-code", body);
}

Result<Json> zarvo_auth_send_sms_code(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<OfficialAuthRequest>(payload);
  if (!request.phone) return Json{{"success", false}, {"error", "请输入手机号"}};
  auto answer = request_sms_code(state, Json{{"phone", *request.phone}});
  if (!answer.ok()) return Json{{"success", false}, {"error", answer.error()}};
  return Json{{"success", true}};
}

}  // namespace zarvo
