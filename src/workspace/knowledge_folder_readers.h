// The knowledge folder readers of a space: its captured notes, YouTube videos
// and document sources, read by knowledge_note_folders.cpp,
// youtube_video_folders.cpp and document_source_entries.cpp.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"

namespace zarvo {

// The platform folders of a knowledge folder that hold its captured notes.
inline constexpr std::array<const char*, 3> kNotePlatformFolders = {"redbook", "zhihu", "wechat"};

// Every note folder of "redbook", "zhihu" and "wechat" as a record, newest
// createdAt first (byte order, stable). Never fails: what cannot be read is
// absent. Moves a note filed under "redbook" whose kind is a Zhihu or WeChat
// one into its own platform folder when that name is free there. Read
// beneath the knowledge folder held, no link followed: a note's folder that
// is a link, or a link at its meta.json, leaves the note out; a link at its
// text or transcript leaves that out. The path form holds the folder itself.
std::vector<KnowledgeNoteRecord> load_platform_note_records(const HeldFolder& knowledge_dir);
std::vector<KnowledgeNoteRecord> load_platform_note_records(const std::filesystem::path& knowledge_dir);

// Each takes the space's knowledge folder; what cannot be read is absent.
// Read beneath the knowledge folder held (the path forms hold it there):
// a link in place of a folder or file they read leaves that out.
std::vector<YoutubeVideoRecord> load_youtube_video_records(const HeldFolder& knowledge_dir);
std::vector<YoutubeVideoRecord> load_youtube_video_records(const std::filesystem::path& knowledge_dir);
std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const HeldFolder& knowledge_dir);
std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const std::filesystem::path& knowledge_dir);

}  // namespace zarvo
