// The wander (brainstorm) channels: a random or guided draw of material, a
// brainstorm run over it with its progress events, and the history.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kWanderTooFewItems = "可用于漫步的素材不足 3 条，请先采集更多内容。";
inline constexpr const char* kWanderModelConfigMissing = "wander model config missing";

Result<Json> wander_get_random(AppState& state, const Json& payload);
Result<Json> wander_brainstorm(AppState& state, const Json& payload);
Result<Json> wander_list_history(AppState& state, const Json& payload);
Result<Json> wander_delete_history(AppState& state, const Json& payload);
Result<Json> wander_get_guided_items(AppState& state, const Json& payload);

}  // namespace zarvo
