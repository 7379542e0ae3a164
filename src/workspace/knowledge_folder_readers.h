// The knowledge folder readers of a space: its captured notes, YouTube videos
// and document sources, read by knowledge_note_folders.cpp,
// youtube_video_folders.cpp and document_source_entries.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "json/json_write.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"

namespace zarvo {

// Every note folder of "redbook", "zhihu" and "wechat" as a record, newest
// createdAt first (byte order, stable). Never fails: what cannot be read is
// absent. Moves a note filed under "redbook" whose kind is a Zhihu or WeChat
// one into its own platform folder when that name is free there.
std::vector<KnowledgeNoteRecord> load_platform_note_records(const std::filesystem::path& knowledge_dir);

// Each takes the space's knowledge folder; what cannot be read is absent.
std::vector<YoutubeVideoRecord> load_youtube_video_records(const std::filesystem::path& knowledge_dir);
std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const std::filesystem::path& knowledge_dir);

}  // namespace zarvo
