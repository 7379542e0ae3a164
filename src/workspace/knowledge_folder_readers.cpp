// Stand-ins for the video and document source readers: nothing is read until
// their importers are built.
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

std::vector<YoutubeVideoRecord> load_youtube_video_records(const std::filesystem::path&) { return {}; }

std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const std::filesystem::path&) { return {}; }

}  // namespace zarvo
