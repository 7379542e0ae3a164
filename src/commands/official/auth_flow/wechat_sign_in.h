// The WeChat QR-code sign-in: its start asks the service for a QR login and
// keeps it as the pending one; its poll asks how that login stands and, once
// the person confirmed it in WeChat, stores the official session exactly as
// any sign-in does. Polls run one at a time (the state's WeChat login lock).
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kWechatLoginDefaultState = "zarvo-desktop";
inline constexpr const char* kWechatSessionIdMissing = "sessionId 不能为空";
inline constexpr int64_t kWechatLoginDefaultExpiresIn = 120;

// The pending login built from the service's start answer (already
// unwrapped), created at `now_ms`.
Json wechat_login_record(const Json& payload, int64_t now_ms);

// The service's poll answer as it may be kept and shown: without its
// "auth_payload" and without any member named like a token or key.
Json wechat_answer_without_credentials(const Json& payload);

// "zarvo-auth:wechat-url" ({"state"}): {"success": true, "data": the record}.
Result<Json> start_wechat_login(AppState& state, const Json& payload);
// "zarvo-auth:wechat-status" ({"sessionId"}): {"success": true, "data":
// {status, sessionId, session, raw}}, or "sessionId 不能为空" in the reply.
Result<Json> poll_wechat_login_status(AppState& state, const Json& payload);

}  // namespace zarvo
