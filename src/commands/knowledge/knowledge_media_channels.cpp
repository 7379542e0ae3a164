// The media import channel's body.
#include "commands/knowledge/knowledge_media_channels.h"

#include "knowledge/knowledge_request_records.h"
#include "knowledge/media_asset_ingest.h"
#include "knowledge/outside_request_paths.h"

namespace zarvo {

Result<Json> knowledge_ingest_media_assets(AppState& state, const Json& payload, ChannelCaller caller) {
  auto request = read_record_value<KnowledgeMediaAssetIngestRequest>(payload);
  if (!request.ok()) return Error{"knowledge ingest media assets payload 无效: " + request.error()};
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(confine_outside_media_asset_paths(state, request.value()));
  return ingest_media_assets(&kKnowledgeEventsToFrontEnd, state, request.value());
}

}  // namespace zarvo
