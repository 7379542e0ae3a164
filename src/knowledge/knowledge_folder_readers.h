// The knowledge folder readers of a space: its captured notes, YouTube videos
// and document sources, and the media catalog's entry reader. The knowledge
// ingest that owns these folders is not built yet, so every folder reads as
// holding nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "json/json_write.h"
#include "knowledge/document_source_record.h"
#include "knowledge/knowledge_records.h"
#include "media/media_asset_records.h"

namespace zarvo {

// Each takes the space's knowledge folder; empty until the ingest is built.
std::vector<KnowledgeNoteRecord> load_platform_note_records(const std::filesystem::path& knowledge_dir);
std::vector<YoutubeVideoRecord> load_youtube_video_records(const std::filesystem::path& knowledge_dir);
std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const std::filesystem::path& knowledge_dir);

// One element of the media catalog read with the media folder; none (the
// element is left out) until the ingest is built.
std::optional<MediaAssetRecord> media_asset_from_catalog_entry(const Json& entry,
                                                                const std::filesystem::path& media_dir);

}  // namespace zarvo
