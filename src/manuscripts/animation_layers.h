// The editor project's motion graphics: animation layers made from the
// entries of a scene document, and the motion item of each layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// Gives the id of a record that has none, from its kind word ("asset",
// "item", "animation-layer", …).
using DefaultIdMaker = std::function<std::string(std::string_view kind)>;
// "<kind>-<ms>", the form the derivations answer.
std::string clock_default_id(std::string_view kind);

Json animation_layers_from_scenes(const Json& scenes, int64_t fps, const Json& document,
                                  const DefaultIdMaker& make_id = clock_default_id);
Json motion_item_from_layer(const Json& layer);

}  // namespace zarvo
