// The knowledge library channels of the media library import.
#pragma once

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:ingest-media-assets": {spaceId, source, items} imported into the
// media library; the import's answer.
// A caller outside the window names only local files of the workspace.
Result<Json> knowledge_ingest_media_assets(AppState& state, const Json& payload,
                                           ChannelCaller caller = ChannelCaller::Window);

}  // namespace zarvo
