// The knowledge library channels of the knowledge ingest.
#pragma once

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:ingest-entry": one entry ({kind, source, content, assets,
// options, spaceId}) imported; the import's answer.
// A caller outside the window names only local files of the workspace.
Result<Json> knowledge_ingest_entry(AppState& state, const Json& payload, ChannelCaller caller = ChannelCaller::Window);
// "knowledge:transcribe": the note id (a string) transcribed now.
Result<Json> knowledge_transcribe(AppState& state, const Json& payload);
// "knowledge:list" and "knowledge:list-page": interrupted transcriptions
// resumed, then the knowledge listing.
Result<Json> knowledge_list(AppState& state, const Json& payload);
Result<Json> knowledge_list_page(AppState& state, const Json& payload);
// "knowledge:delete": the note id (a string) deleted.
Result<Json> knowledge_delete(AppState& state, const Json& payload);
// "knowledge:health": the knowledge import status; the payload is not read.
Result<Json> knowledge_health(AppState& state, const Json& payload);

}  // namespace zarvo
