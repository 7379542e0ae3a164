// The store operations of the WeChat bindings.
#include "commands/wechat_official/wechat_bindings.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

using Bindings = std::vector<WechatOfficialBindingRecord>;

}  // namespace

Json wechat_binding_public_json(const WechatOfficialBindingRecord& binding) {
  return Json{{"id", binding.id},
              {"name", binding.name},
              {"appId", binding.app_id},
              {"createdAt", binding.created_at},
              {"updatedAt", binding.updated_at},
              {"verifiedAt", binding.verified_at ? Json(*binding.verified_at) : Json(nullptr)},
              {"isActive", binding.is_active}};
}

Result<std::optional<WechatOfficialBindingRecord>> find_wechat_binding(AppState& state,
                                                                       const std::optional<std::string>& binding_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<WechatOfficialBindingRecord> {
    const Bindings& bindings = store_list<WechatOfficialBindingRecord>(store);
    if (binding_id)
      for (const auto& binding : bindings)
        if (binding.id == *binding_id) return binding;
    for (const auto& binding : bindings)
      if (binding.is_active) return binding;
    return std::nullopt;
  });
}

Result<Json> wechat_binding_status(AppState& state) {
  return with_store(state, [&](const AppStore& store) {
    Json list = Json::array();
    Json active = nullptr;
    for (const auto& binding : store_list<WechatOfficialBindingRecord>(store)) {
      list.push_back(wechat_binding_public_json(binding));
      if (binding.is_active && active.is_null()) active = wechat_binding_public_json(binding);
    }
    return Json{{"success", true}, {"bindings", std::move(list)}, {"activeBinding", std::move(active)}};
  });
}

Result<WechatOfficialBindingRecord> upsert_wechat_binding(AppState& state, const WechatBindRequest& request) {
  return change_store(state, [&](AppStore& store) {
    Bindings& bindings = store_list<WechatOfficialBindingRecord>(store);
    const bool was_empty = bindings.empty();
    if (request.set_active)
      for (auto& binding : bindings) binding.is_active = false;
    const std::string now = now_millis_text();
    auto same = std::find_if(bindings.begin(), bindings.end(), [&](const WechatOfficialBindingRecord& binding) {
      return binding.app_id == request.app_id;
    });
    if (same != bindings.end()) {
      same->name = request.name;
      same->secret = request.secret;
      same->verified_at = request.verified_at;
      same->updated_at = now;
      if (request.set_active) same->is_active = true;
      return *same;
    }
    WechatOfficialBindingRecord binding;
    binding.id = "wechat-binding-" + std::to_string(std::max<int64_t>(now_millis(), 0));
    binding.name = request.name;
    binding.app_id = request.app_id;
    binding.secret = request.secret;
    binding.created_at = now;
    binding.updated_at = now;
    binding.verified_at = request.verified_at;
    binding.is_active = request.set_active || was_empty;
    bindings.push_back(binding);
    return binding;
  });
}

Status remove_wechat_bindings(AppState& state, const std::optional<std::string>& binding_id) {
  auto removed = change_store(state, [&](AppStore& store) {
    Bindings& bindings = store_list<WechatOfficialBindingRecord>(store);
    if (binding_id)
      std::erase_if(bindings, [&](const WechatOfficialBindingRecord& binding) { return binding.id == *binding_id; });
    else bindings.clear();
    const bool any_active = std::any_of(bindings.begin(), bindings.end(),
                                        [](const WechatOfficialBindingRecord& binding) { return binding.is_active; });
    if (!bindings.empty() && !any_active) bindings.front().is_active = true;
    return std::monostate{};
  });
  if (!removed.ok()) return Error{removed.error()};
  return ok_status();
}

}  // namespace zarvo
