// The knowledge library channels of the knowledge ingest.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:ingest-entry": one entry ({kind, source, content, assets,
// options, spaceId}) imported; the import's answer.
Result<Json> knowledge_ingest_entry(AppState& state, const Json& payload);

}  // namespace zarvo
