// The bound WeChat official accounts in the store: finding the one a draft
// goes to, the status the front end shows (never a secret), binding an
// AppID (one record per AppID) and unbinding. Each is one short closure
// under the store lock.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/wechat_binding_record.h"

namespace zarvo {

// What replies show of a binding: everything but the secret.
Json wechat_binding_public_json(const WechatOfficialBindingRecord& binding);

// The binding of this id, else the first active one.
Result<std::optional<WechatOfficialBindingRecord>> find_wechat_binding(AppState& state,
                                                                       const std::optional<std::string>& binding_id);
// {"success": true, "bindings": [...], "activeBinding": the first active or null}.
Result<Json> wechat_binding_status(AppState& state);

struct WechatBindRequest {
  std::string app_id;
  std::string name;
  std::string secret;
  bool set_active = true;
  std::string verified_at;
};
// Updates the binding of the AppID or adds one; the stored binding.
Result<WechatOfficialBindingRecord> upsert_wechat_binding(AppState& state, const WechatBindRequest& request);
// Removes the binding of this id (every binding without one); a list left
// without an active binding gets its first.
Status remove_wechat_bindings(AppState& state, const std::optional<std::string>& binding_id);

}  // namespace zarvo
