// The official account family: the sign-in state, the sign-in and session
// channels, points, pricing and the account summary, the API keys, billing
// and the official model list, with the five older names of sign-in
// channels. One table, so any of them is found from its name in one step.
//
// Channels that take part in the auth generation's ordering get the
// generation as it stood when the call came in: their write-back is dropped
// when a sign-in or sign-out happened meanwhile. Callers outside the window
// get the channels that answer a session or a key through the masked
// bodies of the second table.
#include <array>
#include <cstdint>
#include <optional>

#include "auth/auth_runtime.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/official/account/account_channels.h"
#include "commands/official/account/outside_masking.h"
#include "commands/official/api_keys/api_keys_channel.h"
#include "commands/official/auth_flow/cached_session.h"
#include "commands/official/auth_flow/session_channels.h"
#include "commands/official/auth_flow/sign_in.h"
#include "commands/official/auth_flow/sign_out.h"
#include "commands/official/auth_flow/sms_code.h"
#include "commands/official/auth_flow/wechat_sign_in.h"
#include "commands/official/billing/billing_channels.h"
#include "commands/official/models/official_models_channel.h"

namespace zarvo {

namespace {

using GenerationBody = Result<Json> (*)(AppState& state, const Json& payload, std::optional<uint64_t> generation);

// The generation is read once, as the call comes in; a runtime that cannot
// be read leaves the call without the staleness check.
template <GenerationBody body>
Result<Json> with_call_generation(AppState& state, const Json& payload) {
  auto generation = current_auth_generation(state);
  return body(state, payload, generation.ok() ? std::optional<uint64_t>(*generation) : std::nullopt);
}

template <ChannelBody body>
Result<Json> masked_for_outside(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json reply, body(state, payload));
  return mask_official_reply_for_outside(std::move(reply));
}

constexpr auto kNameRules = std::to_array<std::string_view>({"auth:", "zarvo-auth:", "official:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    // The sign-in state comes first and reaches no other handler.
    {"auth:get-state", auth_get_state},
    // Sign-in and session; an older name sits beside the name it stands for.
    {"zarvo-auth:login-sms", zarvo_auth_login_sms},
    {"auth:login-sms", zarvo_auth_login_sms},
    {"zarvo-auth:register-sms", zarvo_auth_register_sms},
    {"zarvo-auth:login-wechat-code", zarvo_auth_login_wechat_code},
    {"zarvo-auth:send-sms-code", zarvo_auth_send_sms_code},
    {"zarvo-auth:me", cached_user_reply},
    {"zarvo-auth:get-session-cached", cached_session_reply},
    {"official:auth:get-session", cached_session_reply},
    {"zarvo-auth:get-session", zarvo_auth_get_session},
    {"zarvo-auth:bootstrap", zarvo_auth_bootstrap},
    {"zarvo-auth:refresh", zarvo_auth_refresh},
    {"auth:refresh-now", zarvo_auth_refresh},
    {"zarvo-auth:logout", zarvo_auth_logout},
    {"auth:logout", zarvo_auth_logout},
    {"official:auth:clear-session", official_auth_clear_session},
    {"official:auth:set-session", official_auth_set_session},
    {"zarvo-auth:set-realm", zarvo_auth_set_realm},
    {"zarvo-auth:wechat-url", start_wechat_login},
    {"auth:login-wechat-start", start_wechat_login},
    {"zarvo-auth:wechat-status", poll_wechat_login_status},
    {"auth:login-wechat-poll", poll_wechat_login_status},
    // The account's own data.
    {"zarvo-auth:points", with_call_generation<zarvo_auth_points>},
    {"zarvo-auth:pricing", cached_pricing_reply},
    {"official:account:summary", with_call_generation<official_account_summary>},
    {"zarvo-auth:pricing-refresh", zarvo_auth_pricing_refresh},
    // API keys.
    {"zarvo-auth:api-keys:list", with_call_generation<official_api_keys_list>},
    {"zarvo-auth:api-keys:create", with_call_generation<official_api_keys_create>},
    {"zarvo-auth:api-keys:set-current", with_call_generation<official_api_keys_set_current>},
    // Billing.
    {"zarvo-auth:products", with_call_generation<zarvo_auth_products>},
    {"zarvo-auth:call-records", with_call_generation<zarvo_auth_call_records>},
    {"zarvo-auth:order-status", with_call_generation<zarvo_auth_order_status>},
    {"zarvo-auth:create-page-pay-order", with_call_generation<zarvo_auth_create_page_pay_order>},
    {"zarvo-auth:create-wechat-native-order", with_call_generation<zarvo_auth_create_wechat_native_order>},
    {"zarvo-auth:open-payment-form", zarvo_auth_open_payment_form},
    {"official:billing:products", with_call_generation<official_billing_products>},
    {"official:billing:create-order", with_call_generation<official_billing_create_order>},
    {"official:billing:list-orders", with_call_generation<official_billing_list_orders>},
    {"official:billing:list-calls", with_call_generation<official_billing_list_calls>},
    // The official model list.
    {"official:models:list", with_call_generation<official_models_list>},
});

// Every channel whose answer may carry a session or an API key.
constexpr auto kOutsideChannels = std::to_array<ChannelEntry>({
    {"auth:get-state", masked_for_outside<auth_get_state>},
    {"zarvo-auth:login-sms", masked_for_outside<zarvo_auth_login_sms>},
    {"auth:login-sms", masked_for_outside<zarvo_auth_login_sms>},
    {"zarvo-auth:register-sms", masked_for_outside<zarvo_auth_register_sms>},
    {"zarvo-auth:login-wechat-code", masked_for_outside<zarvo_auth_login_wechat_code>},
    {"zarvo-auth:me", masked_for_outside<cached_user_reply>},
    {"zarvo-auth:get-session-cached", masked_for_outside<cached_session_reply>},
    {"official:auth:get-session", masked_for_outside<cached_session_reply>},
    {"zarvo-auth:get-session", masked_for_outside<zarvo_auth_get_session>},
    {"zarvo-auth:bootstrap", masked_for_outside<zarvo_auth_bootstrap>},
    {"zarvo-auth:refresh", masked_for_outside<zarvo_auth_refresh>},
    {"auth:refresh-now", masked_for_outside<zarvo_auth_refresh>},
    {"official:auth:set-session", masked_for_outside<official_auth_set_session>},
    {"zarvo-auth:set-realm", masked_for_outside<zarvo_auth_set_realm>},
    {"zarvo-auth:wechat-status", masked_for_outside<poll_wechat_login_status>},
    {"auth:login-wechat-poll", masked_for_outside<poll_wechat_login_status>},
    {"official:account:summary", masked_for_outside<with_call_generation<official_account_summary>>},
    {"zarvo-auth:api-keys:list", masked_for_outside<with_call_generation<official_api_keys_list>>},
    {"zarvo-auth:api-keys:create", masked_for_outside<with_call_generation<official_api_keys_create>>},
    {"zarvo-auth:api-keys:set-current", masked_for_outside<with_call_generation<official_api_keys_set_current>>},
    {"official:models:list", masked_for_outside<with_call_generation<official_models_list>>},
});

}  // namespace

constinit const ChannelFamily kOfficialAccountFamily{"handle_official_account_channel", kNameRules, kChannels,
                                                     kOutsideChannels};

}  // namespace zarvo
