// Images entering the workspace's media library from the knowledge import
// (channel, daemon route, batch) and from chat attachments: each stored as a
// file under "media/imports", recognised by its content digest so that an
// image already in the library is reused, and registered, written to the
// catalog and announced only when the whole request passed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/knowledge_request_records.h"
#include "records/media_asset_records.h"

namespace zarvo {

inline constexpr size_t kMaxMediaAssetItems = 64;

// {"success": true, "kind": "media-assets", "imported", "reused", "assets"}:
// one record per item in item order, new and reused alike. The first failing
// item ends the request; files stored before it stay, without records.
Result<Json> ingest_media_assets(const KnowledgeEventContext* events, AppState& state,
                                 const KnowledgeMediaAssetIngestRequest& request);

// Makes the store's media list that of the active space: kept when it is not
// empty and every asset lies in the space's media folder, else reloaded from
// the space's catalog file.
Status load_knowledge_media_context(AppState& state);

// The record of a file stored in the media folder (source label
// "knowledge-api" or "chat-upload"); refuses a file that is no image or lies
// outside the media folder.
Result<MediaAssetRecord> build_imported_media_asset(const std::filesystem::path& media_dir,
                                                    const std::filesystem::path& file, std::string_view label,
                                                    const KnowledgeSourceInput& source,
                                                    const KnowledgeMediaAssetItemInput& item);

// A title from an item's source: the file stem of a URL's last path segment
// or of a path's last component; none for blank text and data URLs.
std::optional<std::string> title_from_source(std::string_view source);

// "knowledge:changed" {"at", "kind": "media-assets"} and the index marked
// pending; nothing without events.
void announce_media_assets_changed(const KnowledgeEventContext* events, AppState& state);

}  // namespace zarvo
