// "official:models:list": the official service's model list, from the cache
// when it holds one, else from the service; the list is written back to the
// cache and the built-in official source before the settings are committed.
#pragma once

#include <cstdint>
#include <optional>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> official_models_list(AppState& state, const Json& payload, std::optional<uint64_t> expected_generation);

}  // namespace zarvo
