// The knowledge catalog built from the workspace's knowledge folders: one
// item per captured note, saved YouTube video and registered document
// source, with its file rows and an item hash that changes with its files;
// the local pictures of notes and videos that visual indexing reads; and the
// rebuild progress of the index runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "file_refs/opened_files.h"
#include "knowledge_index/knowledge_catalog_records.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"

namespace zarvo {

inline constexpr size_t kCatalogPreviewChars = 280;

// Items as the catalog lists them; `itemHash` stays empty until
// compute_catalog_item_hashes.
KnowledgeCatalogSummary catalog_item_from_note(KnowledgeNoteRecord note);
KnowledgeCatalogSummary catalog_item_from_video(YoutubeVideoRecord video);
KnowledgeCatalogSummary catalog_item_from_document_source(DocumentKnowledgeSourceRecord source);

// The files of a built item, in their fixed order; a file that exists but
// cannot be read fails with its error text.
Result<std::vector<KnowledgeCatalogFile>> note_item_files(const KnowledgeCatalogSummary& item);
Result<std::vector<KnowledgeCatalogFile>> video_item_files(const KnowledgeCatalogSummary& item);
// A source's root file, or its first six sample files; else one placeholder
// row (root path or item id, hash of "<root>:<fileCount>:<updatedAt>"). A
// source whose folder may not be read (`folder_admitted` false: outside the
// workspace and not sealed for it, `file_refs/document_source_seal.h`) gets
// the placeholder alone.
Result<std::vector<KnowledgeCatalogFile>> document_source_item_files(const KnowledgeCatalogSummary& item,
                                                                     bool folder_admitted = true);
// None when the path is no regular file (or its metadata cannot be read).
// What is hashed is the file opened beneath `folder` (`open_file_beneath`):
// a folder on the way swapped for a link leads nowhere else.
Result<std::optional<KnowledgeCatalogFile>> catalog_file_entry(const std::string& item_id, const OpenedFolder& folder,
                                                               const std::filesystem::path& path,
                                                               const std::string& role);

// SipHash-1-3 (zero keys) over each file's role and content hash in order,
// or over the preview text of an item without files; 16 hex digits.
void compute_catalog_item_hashes(std::vector<KnowledgeCatalogSummary>& items,
                                 const std::vector<KnowledgeCatalogFile>& files);
// White space runs made one blank, ends dropped, cut to 280 characters.
std::string catalog_preview_text(std::string_view text);
// "zh", "en" or none, by CJK ideographs against ASCII letters.
std::optional<std::string> guess_catalog_language(std::string_view text);

// A picture named by a captured page (an asset URL or a path) as a local
// file: only a regular file with a visual extension whose real path lies
// inside the workspace root, so a captured note never hands an outside file
// to a vision service.
std::optional<std::filesystem::path> local_visual_image_path(std::string_view text,
                                                             const std::filesystem::path& workspace_root);
// The note's images, then its cover, each once.
std::vector<std::filesystem::path> note_visual_image_paths(const KnowledgeNoteRecord& note,
                                                           const std::filesystem::path& workspace_root);
// The video's thumbnail, else "thumbnail.jpg" of its folder; at most one.
std::vector<std::filesystem::path> video_visual_image_paths(const YoutubeVideoRecord& video,
                                                            const std::filesystem::path& workspace_root);

// min(done, total) / total × 0.9 + 0.05 as the index state's rebuild
// progress; nothing for a total of 0.
Status set_index_rebuild_progress(AppState& state, uint64_t done, uint64_t total);

}  // namespace zarvo
