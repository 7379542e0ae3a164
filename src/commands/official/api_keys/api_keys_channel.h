// The API-key channels: "zarvo-auth:api-keys:list", "…:create" (the answer
// carries the new key's full text, the only time the device sees it) and
// "…:set-current" (only a key whose full text the device holds).
#pragma once

#include <cstdint>
#include <optional>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// `expected_generation` is the auth generation read when the call came in;
// a sign-in or sign-out since then makes the commit fail.
Result<Json> official_api_keys_list(AppState& state, const Json& payload, std::optional<uint64_t> expected_generation);
Result<Json> official_api_keys_create(AppState& state, const Json& payload,
                                      std::optional<uint64_t> expected_generation);
Result<Json> official_api_keys_set_current(AppState& state, const Json& payload,
                                           std::optional<uint64_t> expected_generation);

}  // namespace zarvo
