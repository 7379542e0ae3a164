// Brings the scene document of a video package into its current form: the
// base media under the motion graphics and the media recipe that makes it,
// derived from the timeline's clips, the editor project's media items and
// the package's asset list. Applying it to its own result changes nothing
// but the recipe's time of derivation, which a stored recipe keeps.
#pragma once

#include <optional>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

Json migrate_legacy_video_scene(std::string_view title, const Json& manifest, const Json& asset_list, const Json& scene,
                                const Json* editor_project, const Json& timeline_summary);

// The trim operations of the enabled clips that name an asset.
Json clip_trim_operations(const Json& clips);
std::optional<Json> clip_trim_operation(const Json& clip);
// The trimmed asset ids of every clip, disabled and repeated ones included.
Json clip_asset_ids(const Json& clips);

}  // namespace zarvo
