// The knowledge library channels of the media library import.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:ingest-media-assets": {spaceId, source, items} imported into the
// media library; the import's answer.
Result<Json> knowledge_ingest_media_assets(AppState& state, const Json& payload);

}  // namespace zarvo
