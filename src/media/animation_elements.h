// The shared shelf of animation elements: the built-in element first, then
// the elements saved as one JSON file each in the workspace's
// "remotion-elements" folder (named by the slug of the element's name).
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Json builtin_animation_elements();
// The nine keys, each from the value when present (any type), else its default.
Json normalize_animation_element(const Json& value);

Result<Json> animation_elements_list(AppState& state, const Json& payload);
Result<Json> animation_elements_save(AppState& state, const Json& payload);
Result<Json> animation_elements_delete(AppState& state, const Json& payload);

}  // namespace zarvo
