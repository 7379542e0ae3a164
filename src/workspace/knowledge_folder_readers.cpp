// Stand-ins for the video, document source and media catalog readers:
// nothing is read until their importers are built.
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

std::vector<YoutubeVideoRecord> load_youtube_video_records(const std::filesystem::path&) { return {}; }

std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const std::filesystem::path&) { return {}; }

std::optional<MediaAssetRecord> media_asset_from_catalog_entry(const Json&, const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace zarvo
