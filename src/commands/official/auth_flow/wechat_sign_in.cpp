// The WeChat QR-code sign-in's answer while it is not built.
#include "commands/official/auth_flow/wechat_sign_in.h"

namespace zarvo {

Result<Json> wechat_sign_in_not_available(AppState&, const Json&) { return Error{kWechatSignInNotAvailable}; }

}  // namespace zarvo
