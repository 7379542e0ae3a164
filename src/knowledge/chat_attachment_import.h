// Bringing a file attached to a chat message into the media library: used in
// place when it already lies in the workspace's media folder, else copied
// into "media/imports/chat-attachments"; an image already in the library
// answers with its record, a new one becomes a media asset of source
// "chat-upload", registered, written to the catalog and announced.
#pragma once

#include <filesystem>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/media_asset_records.h"

namespace zarvo {

// The new or existing record; callers go on without one when this fails.
Result<MediaAssetRecord> import_chat_attachment(AppState& state, const std::filesystem::path& path);

}  // namespace zarvo
