// Drawing the reference card of a product video creator with the configured
// image generator, saved as media assets. Not built here yet: it answers
// "image generation not available".
#pragma once

#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media/media_asset_records.h"

namespace zarvo {

// `request`: the image request ("prompt", "title", "count", "aspectRatio",
// "resolution", "metadata", optional "model"); the saved images' assets.
Result<std::vector<MediaAssetRecord>> generate_images_for_creator_card(AppState& state, const Json& request);

}  // namespace zarvo
