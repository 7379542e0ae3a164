// The WeChat official account channels: binding an account by its AppID and
// app secret (checked with WeChat before anything is stored), unbinding,
// the bound accounts' status, and publishing a manuscript as a WeChat draft,
// always kept as a Markdown record in the workspace as well.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kWechatBindMissing = "缺少 AppID 或 Secret";
inline constexpr const char* kWechatDraftEmpty = "稿件内容为空";
inline constexpr const char* kWechatNotBound = "请先绑定公众号";
inline constexpr size_t kWechatDigestChars = 120;

Result<Json> wechat_official_bind(AppState& state, const Json& payload);
Result<Json> wechat_official_unbind(AppState& state, const Json& payload);
Result<Json> wechat_official_get_status(AppState& state, const Json& payload);
Result<Json> wechat_official_create_draft(AppState& state, const Json& payload);

// The Markdown record of a draft, line by line.
std::string wechat_draft_record_text(const std::string& title, const std::string& binding_name,
                                     const std::string& app_id, const std::string& source_path,
                                     const std::string& created_at, const std::string& content);

}  // namespace zarvo
