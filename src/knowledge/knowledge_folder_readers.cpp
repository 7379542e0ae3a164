// Stand-ins for the knowledge folder readers: nothing is read until the
// knowledge ingest is built.
#include "knowledge/knowledge_folder_readers.h"

namespace zarvo {

std::vector<KnowledgeNoteRecord> load_platform_note_records(const std::filesystem::path&) { return {}; }

std::vector<YoutubeVideoRecord> load_youtube_video_records(const std::filesystem::path&) { return {}; }

std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const std::filesystem::path&) { return {}; }

std::optional<MediaAssetRecord> media_asset_from_catalog_entry(const Json&, const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace zarvo
