// Bringing a file attached to a chat message into the media library (a copy
// in the workspace's "imports/chat-attachments", a media asset of source
// "chat-upload"). The knowledge ingest is not part of this build yet: the
// import answers that plainly, and callers go on without a media asset.
#pragma once

#include <filesystem>

#include "app_state/app_state.h"
#include "core/result.h"
#include "media/media_asset_records.h"

namespace zarvo {

inline constexpr const char* kKnowledgeIngestUnavailable = "knowledge ingest not available";

// For now always "knowledge ingest not available".
Result<MediaAssetRecord> import_chat_attachment(AppState& state, const std::filesystem::path& path);

}  // namespace zarvo
