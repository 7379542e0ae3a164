// The platform accounts the imported creator accounts bind, one entry per
// platform ("xiaohongshu", "douyin", "bilibili"). The creator accounts are
// not built yet: no account is known, so no platform is bound by one.
#pragma once

#include "app_state/app_state.h"
#include "json/json_write.h"

namespace zarvo {

// An object keyed by platform; empty while no creator account exists.
Json account_platform_bindings(const AppState& state);

}  // namespace zarvo
